#pragma once
// The assets a terrain chunk is textured with, set on "Prefabs/TerrainPrefab": the
// three layer textures (steep ground, flat high ground, flat low ground), the
// material the chunk's own material is made from, and the grass texture of the one
// grass description all chunks share.

#include <memory>
#include <string>

#include "platform/drawing/material.h"
#include "platform/engine/component.h"
#include "platform/terrain/terrain_data.h"

namespace meridian {

class TerrainSettings : public Component {
 public:
  // Pictures by name.
  std::string texture1;
  std::string texture2;
  std::string texture3;
  Material TerrainMaterial;
  std::string grassTexture;
  // Built by getGrassPrototype; none until then.
  std::shared_ptr<DetailPrototype> grassPrototype;

  // --- class-wide state ---
  static std::shared_ptr<DetailPrototype> staticGrassPrototype;
  // Never assigned.
  static TerrainSettings* terrainSettingsSingleton;

  // The grass description shared by all chunks, built from this component's grass
  // texture on the first call. Chunks are built without grass.
  std::shared_ptr<DetailPrototype> getGrassPrototype();

  static void resetClassState();
};

}  // namespace meridian
