#pragma once
// The spinner of an ability button: three rings turning about their z axes, the two
// inner ones slower and drifting back toward the outer one's turn. Its speed shows
// the cooldown left.

#include "platform/engine/component.h"
#include "platform/engine/object_ref.h"

namespace meridian {

class Rotate3 : public Component {
 public:
  // --- set in the scene: the two inner rings ---
  ObjectRef i2;
  ObjectRef i3;
  // Degrees per second.
  float speed = 0.001f;

 protected:
  void update() override;
};

}  // namespace meridian
