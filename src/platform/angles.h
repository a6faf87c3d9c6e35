#pragma once
// Angles in degrees.

#include <cmath>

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

}  // namespace meridian
