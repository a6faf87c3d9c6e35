#pragma once
// Angles in degrees, and blending between rotations.

#include <algorithm>
#include <cmath>
#include <glm/gtc/quaternion.hpp>

namespace meridian {

// The signed shortest turn from current to target: target - current reduced modulo
// 360 into [0, 360) and, above 180, lowered by 360, so it lies in (-180, 180].
inline float deltaAngle(float current, float target) {
  float d = target - current;
  d = d - std::floor(d / 360.0f) * 360.0f;
  // The reduction can land a rounding step outside [0, 360].
  if (d < 0.0f) d = 0.0f;
  if (d > 360.0f) d = 360.0f;
  if (d > 180.0f) d -= 360.0f;
  return d;
}

// Normalised linear interpolation from a toward b by t (clamped to 0..1), the short
// way round: cheaper than a spherical one and as good for small steps.
inline glm::quat nlerp(glm::quat a, glm::quat b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  if (glm::dot(a, b) < 0.0f) b = -b;
  return glm::normalize(a * (1.0f - t) + b * t);
}

}  // namespace meridian
