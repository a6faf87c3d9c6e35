#include "screens/demo_bar_animator.h"

#include <algorithm>

#include "platform/drawing/renderer.h"
#include "platform/drawing/ui.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/time.h"

namespace meridian {

// Materials are held by value, so the renderer's or picture's own is already the
// bar's private copy.
void DemoBarAnimator::start() {
  if (auto* renderer = gameObject().getComponent<Renderer>()) {
    mat = &renderer->material;
  } else if (auto* image = gameObject().getComponent<Image>()) {
    mat = &image->material;
  } else {
    Log::warning("No Renderer or Image attached to " + gameObject().name());
  }
}

void DemoBarAnimator::update() {
  const float dt = static_cast<float>(Time::deltaTime());
  timeout += dt * changeSpeed;
  if (timeout > 0.1f) {
    timeout = 0.0f;
    delta = delta - (fillTarget - value);
    fillTarget = value;
  }
  delta = delta + (0.0f - delta) * std::clamp(dt * dampening, 0.0f, 1.0f);
  if (!mat) return;
  mat->setFloat("_Delta", delta);
  mat->setFloat("_Fill", fillTarget);
}

}  // namespace meridian
