#include "world/damage_text_behavior.h"

#include <algorithm>

#include "platform/drawing/renderer.h"
#include "platform/engine/game_object.h"
#include "platform/engine/time.h"

namespace meridian {

void DamageTextBehavior::start() {
  // Hung on its panel keeping its size in the world; it takes the panel's instead, so
  // that it grows with the marker.
  transform().setLocalScale(glm::vec3(1.0f));
  transform().setLocalPosition(transform().localPosition() + startOffset);
  if (const TextMesh* text = gameObject().getComponentInChildren<TextMesh>()) shownColor_ = text->color;
}

void DamageTextBehavior::update() {
  float dt = static_cast<float>(Time::deltaTime());
  glm::vec3 p = transform().localPosition();
  transform().setLocalPosition({p.x, p.y + dt * verticalSpeed, p.z});
  lifetime -= dt;
  if (lifetime < 0.0f) {
    GameObject::destroy(gameObject().ref());
    return;
  }
  if (fadeTime > 0.0f) {
    if (TextMesh* text = gameObject().getComponentInChildren<TextMesh>()) {
      Color c = shownColor_;
      c.a *= std::clamp(lifetime / fadeTime, 0.0f, 1.0f);
      text->color = c;
    }
  }
}

}  // namespace meridian
