#include "combat/encounter_input_logic.h"

#include "core/client_logic.h"
#include "platform/engine.h"
#include "platform/game_object.h"

namespace meridian {

ObjectRef EncounterInputLogic::InventoryPanel;
float EncounterInputLogic::LastBackPressTime = 0.0f;
ComponentRef<Camera> EncounterInputLogic::mainCamera;
ComponentRef<Camera> EncounterInputLogic::mainCamera2;

namespace {
[[maybe_unused]] const bool registered = Engine::addResetHook([] { EncounterInputLogic::resetClassState(); });
}

void EncounterInputLogic::resetClassState() {
  InventoryPanel = nullptr;
  LastBackPressTime = 0.0f;
  mainCamera = nullptr;
  mainCamera2 = nullptr;
}

void EncounterInputLogic::togglePinLocation() {
  if (ClientLogic* logic = ClientLogic::getClientLogicSingleton()) {
    logic->pinCameraToPlayerLocation = !logic->pinCameraToPlayerLocation;
  }
}

void EncounterInputLogic::start() {
  gameObject().markSurvivesSceneChange();
  mainCamera = mainCameraIn;
  mainCamera2 = mainCameraIn2;
}

}  // namespace meridian
