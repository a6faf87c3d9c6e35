// Which finger gestures on a touch screen tap the world.

#include "platform/sdl/touch_taps.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace meridian::sdl {
namespace {

TEST(TouchTaps, ATapIsOneFingerThatStaysWithinTheSlopAndADragOrASecondFingerIsNone) {
  struct Case {
    std::string what;
    std::function<std::optional<glm::vec2>(TouchTaps&)> gesture;
    std::optional<glm::vec2> tapped;
  };
  const Case cases[] = {
      {"down and up in place",
       [](TouchTaps& t) {
         t.down(1, {100, 200});
         return t.up(1, {100, 200});
       },
       glm::vec2(100, 200)},
      {"a jitter within the slop taps where it came down",
       [](TouchTaps& t) {
         t.down(1, {100, 200});
         t.move(1, {105, 203});
         return t.up(1, {104, 202});
       },
       glm::vec2(100, 200)},
      {"a drag that comes back is still a drag",
       [](TouchTaps& t) {
         t.down(1, {100, 200});
         t.move(1, {160, 200});
         t.move(1, {100, 200});
         return t.up(1, {100, 200});
       },
       std::nullopt},
      {"lifted away from where it came down",
       [](TouchTaps& t) {
         t.down(1, {100, 200});
         return t.up(1, {100, 240});
       },
       std::nullopt},
      {"a pinch: the first finger's lift",
       [](TouchTaps& t) {
         t.down(1, {100, 200});
         t.down(2, {300, 400});
         t.up(2, {300, 400});
         return t.up(1, {100, 200});
       },
       std::nullopt},
      {"the next gesture starts afresh",
       [](TouchTaps& t) {
         t.down(1, {100, 200});
         t.move(1, {200, 200});
         t.up(1, {200, 200});
         t.down(7, {50, 60});
         return t.up(7, {50, 60});
       },
       glm::vec2(50, 60)},
  };
  for (const Case& c : cases) {
    TouchTaps taps(10.0f);
    EXPECT_EQ(c.gesture(taps), c.tapped) << c.what;
  }
}

TEST(TouchTaps, AFingersWidthInPixelsFollowsTheDisplaysDotsPerInch) {
  EXPECT_NEAR(pixelsOf(kFingerMillimetres, 96.0f), 26.46f, 0.01f);
  EXPECT_NEAR(pixelsOf(kFingerMillimetres, 270.0f), 74.41f, 0.01f);
  // SDL knows none: a desktop's 96.
  EXPECT_EQ(pixelsOf(kFingerMillimetres, 0.0f), pixelsOf(kFingerMillimetres, 96.0f));
}

}  // namespace
}  // namespace meridian::sdl
