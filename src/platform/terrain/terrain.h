#pragma once
// A terrain object: the component that shows a TerrainData at its object's place,
// with its material and display settings. Its origin corner is the object's position;
// the terrain stretches east (x) and north (z) from it.

#include <glm/vec3.hpp>
#include <memory>
#include <string>
#include <vector>

#include "platform/drawing/material.h"
#include "platform/engine/component.h"
#include "platform/engine/object_ref.h"
#include "platform/terrain/terrain_data.h"

namespace meridian {

class Terrain : public Component {
 public:
  enum class MaterialType { BuiltInStandard, Custom };

  Terrain();
  ~Terrain() override;
  // Every terrain alive, in creation order (see platform/registry.h).
  static const std::vector<Terrain*>& all();

  std::shared_ptr<TerrainData> terrainData;
  MaterialType materialType = MaterialType::BuiltInStandard;
  // The template of a custom material.
  Material materialTemplate;
  bool reflectionProbes = true;
  // Metres beyond which the low-detail composite texture is drawn.
  float basemapDistance = 1000.0f;
  bool castShadows = true;

  // A new object named "Terrain" showing the data, with a collider of its heights.
  static ObjectRef createTerrainGameObject(std::shared_ptr<TerrainData> data);

  // Hands the data's pending changes to the drawing.
  void flush();
  // Times flush() found changes to hand over.
  int flushedChanges() const { return flushedChanges_; }

  // The world height of the ground under a world point (its x and z; clamped onto
  // the terrain); the object's own height when there is no data.
  float sampleHeight(glm::vec3 worldPosition) const;

 private:
  int flushedChanges_ = 0;
};

}  // namespace meridian
