#pragma once
// The height field of a terrain as a collider: the two triangles of every cell of
// its height grid (split from the cell's south-west to its north-east corner, as
// TerrainData::interpolatedHeight), in its object's own space. The ground is hit
// from above only: a ray that starts below it, inside the ground, does not hit the
// surface on its way up.

#include <memory>
#include <optional>

#include "platform/physics/collider.h"
#include "platform/terrain/terrain_data.h"

namespace meridian {

class TerrainCollider : public Collider {
 public:
  std::shared_ptr<const TerrainData> terrainData;

 protected:
  std::optional<float> intersectLocal(glm::vec3 origin, glm::vec3 direction) const override;
  // The footprint, between the lowest and highest heights: a ground probe beside the
  // terrain passes it by without a walk of its cells.
  std::optional<LocalBounds> localBounds() const override;
};

}  // namespace meridian
