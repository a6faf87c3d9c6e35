#pragma once
// A floating damage number: it starts beside where it was put, in its parent's units
// and scale (a marker's panel, which grows far from the camera), rises, fades over the
// end of its lifetime and is gone after it.

#include <glm/vec3.hpp>

#include "platform/engine/color.h"
#include "platform/engine/component.h"

namespace meridian {

class DamageTextBehavior : public Component {
 public:
  // Seconds left.
  float lifetime = 1.0f;
  // Units per second.
  float verticalSpeed = 1.0f;
  // Added to the position it was given when it starts, in its parent's units: the
  // number stands clear of what it is put on (a marker's bars).
  glm::vec3 startOffset{0.0f};
  // The last seconds of the lifetime, over which the text fades out.
  float fadeTime = 0.0f;

 protected:
  void start() override;
  void update() override;

 private:
  Color shownColor_ = Color::white();
};

}  // namespace meridian
