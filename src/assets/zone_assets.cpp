// The zone effects of the game scene.

#include "assets/asset_builders.h"

namespace meridian::assets {

void buildZoneObjects() {}

}  // namespace meridian::assets
