#include "platform/sdl/touch_taps.h"

#include <glm/geometric.hpp>

namespace meridian::sdl {

float pixelsOf(float millimetres, float dotsPerInch) {
  const float dpi = dotsPerInch > 0.0f ? dotsPerInch : 96.0f;
  return millimetres * dpi / 25.4f;
}

void TouchTaps::down(std::int64_t finger, glm::vec2 at) {
  ++fingersDown_;
  if (fingersDown_ == 1) {
    finger_ = finger;
    start_ = at;
    spoilt_ = false;
  } else {
    spoilt_ = true;
  }
}

void TouchTaps::move(std::int64_t finger, glm::vec2 at) {
  if (finger_ == finger && glm::distance(at, start_) > slop_) spoilt_ = true;
}

std::optional<glm::vec2> TouchTaps::up(std::int64_t finger, glm::vec2 at) {
  if (fingersDown_ > 0) --fingersDown_;
  if (finger_ != finger) return std::nullopt;
  finger_.reset();
  if (spoilt_ || glm::distance(at, start_) > slop_) return std::nullopt;
  return start_;
}

}  // namespace meridian::sdl
