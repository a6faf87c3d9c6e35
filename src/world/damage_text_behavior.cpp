#include "world/damage_text_behavior.h"

#include "platform/engine/game_object.h"
#include "platform/engine/time.h"

namespace meridian {

void DamageTextBehavior::update() {
  float dt = static_cast<float>(Time::deltaTime());
  glm::vec3 p = transform().localPosition();
  transform().setLocalPosition({p.x, p.y + dt * verticalSpeed, p.z});
  lifetime -= dt;
  if (lifetime < 0.0f) GameObject::destroy(gameObject().ref());
}

}  // namespace meridian
