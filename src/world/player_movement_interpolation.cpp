#include "world/player_movement_interpolation.h"

#include <glm/geometric.hpp>

#include "platform/engine/angles.h"
#include "platform/engine/log.h"
#include "platform/engine/time.h"
#include "platform/engine/transform.h"
#include "world/character_instance.h"
#include "world/movement_steps.h"

namespace meridian {

void PlayerMovementInterpolation::update() {
  Transform& t = transform();
  float dt = static_cast<float>(Time::deltaTime());
  glm::vec3 c = t.position();
  float h = movement::groundHeight(c);
  latestPosition.y = h;

  if (glm::distance(c, latestPosition) > kCatchUpDistance) {
    t.setPosition(latestPosition);
    // Without this the step below would start from the old place and undo the jump.
    c = latestPosition;
  }
  glm::vec3 next = movement::stepTowards(c, latestPosition, kBlendPerSecond * dt, h, dt);

  if (playerInstanceData) {
    float yaw = t.eulerAngles().y;
    float delta = deltaAngle(yaw, playerInstanceData->heading + kHeadingOffset);
    t.rotate({0.0f, -kTurningGain * delta, 0.0f});
  } else {
    Log::error("player instance data was null");
  }
  t.setPosition(next);
}

}  // namespace meridian
