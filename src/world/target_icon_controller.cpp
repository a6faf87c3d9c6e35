#include "world/target_icon_controller.h"

#include "platform/engine/transform.h"

namespace meridian {

void TargetIconController::update() {
  const glm::quat none(1.0f, 0.0f, 0.0f, 0.0f);
  transform().setRotation(none);
  transform().setLocalRotation(none);
}

}  // namespace meridian
