// The world's prefabs and the world objects of the encounter scene.

#include "assets/asset_builders.h"

namespace meridian::assets {

void registerWorldPrefabs() {}

void buildWorldObjects(const ObjectRef&) {}

}  // namespace meridian::assets
