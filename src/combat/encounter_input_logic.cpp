#include "combat/encounter_input_logic.h"

#include "combat/level_up_screen_controller.h"
#include "core/client_logic.h"
#include "items/inventory_panel_controller.h"
#include "platform/engine/application.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input.h"
#include "platform/engine/time.h"
#include "world/encounter_camera.h"
#include "world/input_logic.h"

namespace meridian {

ObjectRef EncounterInputLogic::InventoryPanel;
float EncounterInputLogic::LastBackPressTime = 0.0f;
ComponentRef<Camera> EncounterInputLogic::mainCamera;
ComponentRef<Camera> EncounterInputLogic::mainCamera2;

Camera* encounterCamera() { return EncounterInputLogic::mainCamera.get(); }

namespace {
// The value itself is not read; initializing it registers the hook that clears the class-wide
// state.
[[maybe_unused]] const bool encounterInputLogicResetRegistered =
    Engine::addResetHook([] { EncounterInputLogic::resetClassState(); });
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

void EncounterInputLogic::handleAbilityButtonPress(std::int32_t i) { InputLogic::handleAbilityButtonPress(i); }

void EncounterInputLogic::start() {
  // Here the back key closes panels first; this component decides when it quits.
  Input::setBackButtonLeavesApp(false);
  gameObject().markSurvivesSceneChange();
  mainCamera = mainCameraIn;
  mainCamera2 = mainCameraIn2;
}

void EncounterInputLogic::update() {
  for (const ComponentRef<Camera>& camera : {mainCamera, mainCamera2}) {
    if (camera) camera->fieldOfView = kFieldOfView;
  }
  if (!Input::backKeyDownThisFrame()) return;
  const auto now = static_cast<float>(Time::realtimeSinceStartup());
  InventoryPanelController* inventory = InventoryPanelController::InventoryPanelControllerSingleton;
  if (inventory && inventory->isOpen) {
    LastBackPressTime = now;
    inventory->CloseInventory();
  }
  // The level-up screen closes itself on the same press; that press must not end the game.
  if (LevelUpScreenController::isShown()) LastBackPressTime = now;
  // If a press closes the inventory at 10.0 s, the difference is 0; another at 11.5 s gives 1.5
  // and is ignored, while one at 12.5 s gives 2.5 and quits.
  if (now - LastBackPressTime > kBackQuitGrace) Application::quit();
}

}  // namespace meridian
