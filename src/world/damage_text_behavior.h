#pragma once
// A floating damage number: it rises and is gone after its lifetime.

#include "platform/engine/component.h"

namespace meridian {

class DamageTextBehavior : public Component {
 public:
  // Seconds left.
  float lifetime = 1.0f;
  // Units per second.
  float verticalSpeed = 1.0f;

 protected:
  void update() override;
};

}  // namespace meridian
