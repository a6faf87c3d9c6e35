#pragma once
// The tap reader of the game scene: a tap on a character's marker selects it as
// the current target; a tap that meets no marker is kept as a point on the ground,
// for whoever walks the phone there. Taps on the bottom fifth of the screen (where
// the buttons are) do neither.

#include <cstdint>
#include <optional>

#include "location/location_tracking.h"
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
  // Where the last tap on open ground met the terrain (or, without terrain under it,
  // the level the player's marker stands on), once; none since it was taken, or when
  // the local frame has no origin yet.
  static std::optional<LocationTracking::Geographic> takeGroundTap();

  // Not used by the tap reading; kept for the scene's event wiring.
  void* eventSystem = nullptr;

  ~InputLogic() override;
  static void resetClassState();

 protected:
  void start() override;
  void update() override;
};

}  // namespace meridian
