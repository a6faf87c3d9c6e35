#include "platform/device/compass.h"

#include <cmath>

#include "platform/device/location_service.h"

namespace meridian {

float normalizeDegrees(float degrees) {
  float d = std::fmod(degrees, 360.0f);
  if (d < 0.0f) d += 360.0f;
  return d >= 360.0f ? 0.0f : d;
}

void FixedCompass::setHeading(float degrees) { heading_ = normalizeDegrees(degrees); }

float TravelCompass::heading() const {
  if (std::optional<float> course = location_->course()) last_ = normalizeDegrees(*course);
  return last_;
}

}  // namespace meridian
