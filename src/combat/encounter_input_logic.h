#pragma once
// The encounter scene's input: it publishes the scene's cameras for the tap reader
// and the camera facers, and handles the ability buttons and the back key.

#include "platform/camera.h"
#include "platform/component.h"
#include "platform/object_ref.h"

namespace meridian {

class EncounterInputLogic : public Component {
 public:
  // --- class-wide state ---
  static ObjectRef InventoryPanel;
  // Real time since start-up of the last back press that closed the inventory.
  static float LastBackPressTime;
  // The encounter cameras, copied from the scene's fields at start-up.
  static ComponentRef<Camera> mainCamera;
  static ComponentRef<Camera> mainCamera2;

  // --- set in the scene ---
  ComponentRef<Camera> mainCameraIn;
  ComponentRef<Camera> mainCameraIn2;

  // A control of the encounter screen: the map camera follows the player, or stops.
  static void togglePinLocation();

  static void resetClassState();

 protected:
  void start() override;
};

}  // namespace meridian
