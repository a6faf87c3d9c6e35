#pragma once
// The encounter scene's input: it publishes the scene's cameras for the tap reader
// and the camera facers, holds their field of view, and handles the ability buttons
// and the back key (close the inventory, or leave the game).

#include <cstdint>

#include "platform/drawing/camera.h"
#include "platform/engine/component.h"
#include "platform/engine/object_ref.h"

namespace meridian {

class EncounterInputLogic : public Component {
 public:
  // --- class-wide state ---
  static ObjectRef InventoryPanel;
  // Real time since start-up of the last back press that closed the inventory.
  static float LastBackPressTime;
  // Vertical field of view of both cameras, degrees.
  static constexpr float kFieldOfView = 20.0f;
  // Seconds after a back press that closed a panel in which the back key does not quit.
  static constexpr float kBackQuitGrace = 2.0f;

  // The encounter cameras, copied from the scene's fields at start-up.
  static ComponentRef<Camera> mainCamera;
  static ComponentRef<Camera> mainCamera2;

  // --- set in the scene ---
  ComponentRef<Camera> mainCameraIn;
  ComponentRef<Camera> mainCameraIn2;

  // A control of the encounter screen: the map camera follows the player, or stops.
  static void togglePinLocation();
  // The ability buttons' action: attacks the current target with ability i (0 to 3).
  static void handleAbilityButtonPress(std::int32_t i);

  static void resetClassState();

 protected:
  void start() override;
  void update() override;
};

}  // namespace meridian
