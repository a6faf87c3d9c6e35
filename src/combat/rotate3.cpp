#include "combat/rotate3.h"

#include "platform/engine/angles.h"
#include "platform/engine/game_object.h"
#include "platform/engine/time.h"

namespace meridian {

void Rotate3::update() {
  const float dt = static_cast<float>(Time::deltaTime());
  transform().rotate({0.0f, 0.0f, speed * dt});
  if (!i2 || !i3) return;
  i2->transform().rotate({0.0f, 0.0f, speed * dt * 0.66f});
  i3->transform().rotate({0.0f, 0.0f, speed * dt * 0.33f});
  const glm::quat outer = transform().rotation();
  // The blend weight is 0.01 per second, so a 0.1 s frame closes 0.001 of the gap.
  i2->transform().setRotation(nlerp(i2->transform().rotation(), outer, 0.01f * dt));
  i3->transform().setRotation(nlerp(i3->transform().rotation(), outer, 0.01f * dt));
}

}  // namespace meridian
