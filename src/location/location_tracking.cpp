#include "location/location_tracking.h"

#include "platform/engine.h"

namespace meridian {

bool LocationTracking::locationEnabled = false;
Compass* LocationTracking::lastDirection = nullptr;

namespace {
[[maybe_unused]] const bool registered = Engine::addResetHook([] { LocationTracking::resetClassState(); });
}

void LocationTracking::resetClassState() {
  locationEnabled = false;
  lastDirection = nullptr;
}

}  // namespace meridian
