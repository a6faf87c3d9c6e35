#pragma once
// The tap reader of the game scene: a tap on a character's marker selects it as
// the current target. Taps on the bottom fifth of the screen (where the buttons
// are) never select.

#include <cstdint>

#include "platform/engine/component.h"

namespace meridian {

class InputLogic : public Component {
 public:
  // Ray length of a tap, metres.
  static constexpr float kTapDistance = 10000.0f;

  static InputLogic* inputLogicSingleton;
  static InputLogic* getInputLogicSingleton() { return inputLogicSingleton; }
  // An ability button of the encounter screen: the client attacks with ability i.
  static void handleAbilityButtonPress(std::int32_t i);

  // Not used by the tap reading; kept for the scene's event wiring.
  void* eventSystem = nullptr;

  ~InputLogic() override;
  static void resetClassState();

 protected:
  void start() override;
  void update() override;
};

}  // namespace meridian
