#include "world/movement_steps.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>

#include "platform/physics/physics.h"

namespace meridian::movement {
namespace {

// Vectors this short have no direction worth following.
glm::vec3 normalizedOrZero(glm::vec3 v) {
  float length = glm::length(v);
  return length > 1e-5f ? v / length : glm::vec3(0.0f);
}

}  // namespace

float groundHeight(glm::vec3 p) { return Physics::groundBelow({p.x, p.y + kGroundRayStart, p.z}).value_or(p.y); }

glm::vec3 stepTowards(glm::vec3 c, glm::vec3 target, float f, float h, float dt) {
  f = std::clamp(f, 0.0f, 1.0f);
  glm::vec3 blended = c + (target - c) * f;
  // Normalising drops the distance: with dt 0.02 the step is 0.02 long whether the target is 1 or
  // 50 away.
  glm::vec3 d = normalizedOrZero(c - blended);
  return glm::vec3(c.x, h, c.z) - d * dt * kWalkSpeed;
}

}  // namespace meridian::movement
