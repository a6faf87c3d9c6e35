// The map camera: it looks down at the player from a fixed distance and tilt and
// turns with the compass.

#include "core/client_logic.h"

namespace meridian {

// The map kit and the camera step arrive with the map camera work; until then
// there is no map camera to steer.
void ClientLogic::mapCameraStep() {}

}  // namespace meridian
