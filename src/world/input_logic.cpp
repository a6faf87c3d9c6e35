#include "world/input_logic.h"

#include <glm/geometric.hpp>
#include <utility>

#include "core/client_logic.h"
#include "platform/drawing/camera.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input.h"
#include "platform/physics/physics.h"
#include "world/character_instance.h"
#include "world/encounter_camera.h"
#include "world/monster_icon_behavior.h"
#include "world/player_icon_behavior.h"

namespace meridian {

InputLogic* InputLogic::inputLogicSingleton = nullptr;

namespace {
[[maybe_unused]] const bool inputLogicResetRegistered = Engine::addResetHook([] { InputLogic::resetClassState(); });

std::optional<LocationTracking::Geographic>& groundTap() {
  static std::optional<LocationTracking::Geographic> tap;
  return tap;
}

// The nearest point of the ground the ray meets, else where it comes down to `level`.
std::optional<glm::vec3> groundPoint(const Ray& ray, float level) {
  std::optional<RaycastHit> nearest;
  for (const RaycastHit& hit : Physics::raycastAll(ray, InputLogic::kTapDistance, Physics::kGroundLayers)) {
    if (!nearest || hit.distance < nearest->distance) nearest = hit;
  }
  if (nearest) return nearest->point;
  const glm::vec3 direction = glm::normalize(ray.direction);
  if (!(direction.y < 0.0f) || !(ray.origin.y > level)) return std::nullopt;
  const float distance = (ray.origin.y - level) / -direction.y;
  if (distance > InputLogic::kTapDistance) return std::nullopt;
  return ray.origin + direction * distance;
}

}  // namespace

std::optional<LocationTracking::Geographic> InputLogic::takeGroundTap() { return std::exchange(groundTap(), {}); }

InputLogic::~InputLogic() {
  // A newer instance may have taken the pointer in its start, so only the current holder clears
  // it.
  if (inputLogicSingleton == this) inputLogicSingleton = nullptr;
}

void InputLogic::resetClassState() {
  inputLogicSingleton = nullptr;
  groundTap().reset();
}

void InputLogic::handleAbilityButtonPress(std::int32_t i) {
  if (ClientLogic* logic = ClientLogic::getClientLogicSingleton()) logic->handleAbilityButtonPress(i);
}

void InputLogic::start() {
  inputLogicSingleton = this;
  gameObject().markSurvivesSceneChange();
}

void InputLogic::update() {
  if (!Input::pointerDownThisFrame()) return;
  std::shared_ptr<PlayerInstance> self = ClientLogic::getLocalPlayerReference();
  if (!self || !self->attachedObject) return;
  glm::vec2 pointer = Input::pointerPosition();
  if (!(pointer.y > static_cast<float>(Screen::height()) / 5.0f)) return;
  Camera* camera = encounterCamera();
  ClientLogic* logic = ClientLogic::getClientLogicSingleton();
  if (!camera || !logic) return;

  const Ray ray = camera->screenPointToRay(pointer);
  bool onMarker = false;
  for (const RaycastHit& hit : Physics::raycastAll(ray, kTapDistance)) {
    // Selecting may destroy objects (the old hover text); the hit's object is
    // looked up again through a handle.
    ObjectRef object = hit.object->ref();
    if (object && object->getComponent<MonsterIconBehavior>()) {
      logic->setCurrentObjectSelection(object, false, true);
      onMarker = true;
    }
    if (object && object->getComponent<PlayerIconBehavior>()) {
      logic->setCurrentObjectSelection(object, true, false);
      onMarker = true;
    }
  }
  if (onMarker || !LocationTracking::startingLocationSent || !self->attachedObject) return;
  if (std::optional<glm::vec3> ground = groundPoint(ray, self->attachedObject->transform().position().y)) {
    groundTap() = LocationTracking::toGeographic(ground->x, ground->z);
  }
}

}  // namespace meridian
