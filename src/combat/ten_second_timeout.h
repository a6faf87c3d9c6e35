#pragma once
// The cooldown of an ability button: after a press the button stays unpressable for
// ten seconds, counted only while the current target is nearer than the button's
// range, and its spinner turns with the time left. A button may also need an item
// in the player's inventory.

#include <string>

#include "platform/engine/component.h"
#include "platform/engine/object_ref.h"

namespace meridian {

class Button;
class Rotate3;

class TenSecondTimeout : public Component {
 public:
  static constexpr float kCooldown = 10.0f;
  // The least time a held countdown shows.
  static constexpr float kHeldTime = 0.5f;

  // Seconds of cooldown left.
  float timeLeft = 0.0f;
  // Metres: the countdown runs only while the target is nearer.
  float maxRange = 10.0f;
  bool requiresItem = false;
  // The name of the stack the button needs.
  std::string itemRequired;
  // --- set in the scene ---
  ComponentRef<Rotate3> rotatie;

  // Starts the cooldown; bound to the press of the button this component sits on.
  void timeOut();

 protected:
  void update() override;

 private:
  void setInteractable(bool interactable) const;
  // A stack named itemRequired, with at least one item, in the player's own inventory.
  bool holdsRequiredItem() const;
  void hold();
};

}  // namespace meridian
