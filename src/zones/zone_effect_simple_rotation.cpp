#include "zones/zone_effect_simple_rotation.h"

#include "platform/engine/transform.h"

namespace meridian {

void ZoneEffectSimpleRotation::update() {
  // Present angles read in 0..360: a target below 0, or from 360 up, is never reached
  // and the object keeps turning; one that is reached is swung around by a step.
  const glm::vec3 present = transform().eulerAngles();
  const glm::vec3 target{X, Y, Z};
  glm::vec3 steps{0.0f};
  for (int axis = 0; axis < 3; ++axis) {
    if (target[axis] != 0.0f) steps[axis] = present[axis] > target[axis] ? -RotationSpeed : RotationSpeed;
  }
  transform().rotate(steps);
}

}  // namespace meridian
