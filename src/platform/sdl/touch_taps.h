#pragma once
// Which finger gestures on a touch screen are taps on the world: one finger down and up
// again without moving further than the slop. A drag, or a second finger (a pinch), is
// no tap. Positions in pixels; the window feeds SDL's finger events in.

#include <cstdint>
#include <optional>

#include <glm/vec2.hpp>

namespace meridian::sdl {

// Pixels of `millimetres` on a screen of `dotsPerInch` (96 when SDL knows none).
float pixelsOf(float millimetres, float dotsPerInch);

// A finger is this wide: the least size of a widget that must be pressed with one.
inline constexpr float kFingerMillimetres = 7.0f;

class TouchTaps {
 public:
  explicit TouchTaps(float slopPixels) : slop_(slopPixels) {}

  void down(std::int64_t finger, glm::vec2 at);
  void move(std::int64_t finger, glm::vec2 at);
  // Where the gesture tapped when this finger was its only one and stayed within the
  // slop of where it came down; none otherwise.
  std::optional<glm::vec2> up(std::int64_t finger, glm::vec2 at);

 private:
  float slop_;
  std::optional<std::int64_t> finger_;
  glm::vec2 start_{0.0f};
  int fingersDown_ = 0;
  bool spoilt_ = false;
};

}  // namespace meridian::sdl
