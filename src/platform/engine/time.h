#pragma once
// Frame time as the components see it: the duration of the current frame, game time,
// real time since start-up, a fixed step and the time scale.

#include <cstdint>
#include <memory>

#include "platform/engine/clock.h"

namespace meridian {

class Time {
 public:
  // Duration of the current frame in seconds, scaled by timeScale.
  static double deltaTime();
  static double unscaledDeltaTime();
  // Scaled time since start-up, summed from frame durations.
  static double time();
  // Seconds of the clock since the engine was created.
  static double realtimeSinceStartup();
  // Milliseconds of the monotonic clock itself.
  static std::int64_t milliseconds();
  static double fixedDeltaTime();
  static void setFixedDeltaTime(double seconds);
  // Game time advanced in fixed steps; trails time() by less than one step.
  static double fixedTime();
  static double timeScale();
  static void setTimeScale(double scale);
  static std::int64_t frameCount();

  static Clock& clock();

 private:
  friend class Engine;
  static void reset(std::shared_ptr<Clock> clock);
  static void beginFrame(double unscaledSeconds);
};

}  // namespace meridian
