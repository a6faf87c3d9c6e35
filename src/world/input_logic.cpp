#include "world/input_logic.h"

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
}

InputLogic::~InputLogic() {
  if (inputLogicSingleton == this) inputLogicSingleton = nullptr;
}

void InputLogic::resetClassState() { inputLogicSingleton = nullptr; }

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

  for (const RaycastHit& hit : Physics::raycastAll(camera->screenPointToRay(pointer), kTapDistance)) {
    // Selecting may destroy objects (the old hover text); the hit's object is
    // looked up again through a handle.
    ObjectRef object = hit.object->ref();
    if (object && object->getComponent<MonsterIconBehavior>()) logic->setCurrentObjectSelection(object, false, true);
    if (object && object->getComponent<PlayerIconBehavior>()) logic->setCurrentObjectSelection(object, true, false);
  }
}

}  // namespace meridian
