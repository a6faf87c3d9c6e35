// The map camera: it looks down at the player from a fixed distance and tilt, turns
// slowly with the compass, and the main camera copies it so that the map and the
// game's own scene line up.

#include <cmath>
#include <glm/geometric.hpp>

#include "core/client_logic.h"
#include "core/map_singleton_handler.h"
#include "location/location_tracking.h"
#include "platform/device/map_kit.h"
#include "platform/drawing/camera.h"
#include "platform/engine/angles.h"
#include "platform/engine/game_object.h"
#include "screens/loading_circle_controller.h"
#include "world/character_instance.h"

namespace meridian {
namespace {

// Per frame, not per second: the heading closes 0.5 % of its angle each frame, the
// look-at point 0.1 % of its distance.
constexpr float kRotationSmoothing = -0.005f;
constexpr float kLookAtSmoothing = 0.001f;
constexpr float kSeedHeight = 1000.0f;
constexpr float kBusyIndicatorDistance = 800.0f;
constexpr double kCameraDistance = 200.0;
constexpr float kTilt = 80.0f;
constexpr float kDegreesToLocalUnits = 110000.0f;

void hideBusyIndicatorNear(const glm::vec3& reference, const glm::vec3& p) {
  LoadingCircleController* indicator = LoadingCircleController::LoadingCircleControllerSingleton;
  if (glm::distance(reference, p) < kBusyIndicatorDistance && indicator && indicator->IsLoadingCircleActive()) {
    indicator->HideLoadingCircle();
  }
}

}  // namespace

void ClientLogic::mapCameraStep() {
  const float heading = LocationTracking::lastDirection ? LocationTracking::lastDirection->trueHeading() : 0.0f;
  slowCameraRotation = slowCameraRotation + deltaAngle(360.0f - slowCameraRotation, heading) * kRotationSmoothing;
  slowCameraPitch = kTilt;

  for (const auto& player : ClientPlayerList) {
    if (player->UID != localPlayerUID) continue;
    GameObject* marker = player->attachedObject.get();
    if (!marker) continue;
    const glm::vec3 p = marker->transform().position();
    if (!slowCameraPositionInitialized) {
      slowCameraLookAt = {p.x, p.y + kSeedHeight, p.z};
      slowCameraPositionInitialized = true;
    }
    hideBusyIndicatorNear(slowCameraPosition, p);
    slowCameraLookAt = slowCameraLookAt + (p - slowCameraLookAt) * kLookAtSmoothing;
  }

  MapSingletonHandler* handler = MapSingletonHandler::MapSingleton;
  Camera* renderCamera = handler ? handler->renderTextureCamera.get() : nullptr;
  // Without the handler's camera the map kit keeps whatever it controls, unmoved.
  if (!renderCamera) return;
  MapKit::setControlledCamera(renderCamera);

  if (pinCameraToPlayerLocation) {
    const LocationTracking::Geographic at = LocationTracking::toGeographic(slowCameraLookAt.x, slowCameraLookAt.z);
    MapKit::moveTo(at.latitude, at.longitude, kCameraDistance, 360.0f - slowCameraRotation, slowCameraPitch);
  }
  if (Camera* mainCamera = Camera::main()) {
    Transform& eye = mainCamera->transform();
    const Transform& map = renderCamera->transform();
    eye.setPosition(map.position() * kDegreesToLocalUnits);
    eye.setLocalRotation(map.localRotation());
    eye.setRotation(map.rotation());
  }
}

}  // namespace meridian
