// The encounter screen of the game scene.

#include "assets/asset_builders.h"

namespace meridian::assets {

void registerEncounterScreenPrefabs() {}

void buildEncounterScreen(const ObjectRef&) {}

}  // namespace meridian::assets
