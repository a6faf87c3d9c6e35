#include "platform/engine/time.h"

#include <cmath>

namespace meridian {
namespace {

struct TimeState {
  std::shared_ptr<Clock> clock = std::make_shared<FakeClock>();
  double startup = clock->now();
  double unscaledDelta = 0.0;
  double delta = 0.0;
  double time = 0.0;
  double fixedDelta = 0.02;
  double fixedTime = 0.0;
  std::int64_t fixedSteps = 0;
  double scale = 1.0;
  std::int64_t frames = 0;
};

TimeState& timeState() {
  static TimeState s;
  return s;
}

}  // namespace

double Time::deltaTime() { return timeState().delta; }
double Time::unscaledDeltaTime() { return timeState().unscaledDelta; }
double Time::time() { return timeState().time; }
double Time::realtimeSinceStartup() { return timeState().clock->now() - timeState().startup; }
std::int64_t Time::milliseconds() { return static_cast<std::int64_t>(std::floor(timeState().clock->now() * 1000.0)); }
double Time::fixedDeltaTime() { return timeState().fixedDelta; }
void Time::setFixedDeltaTime(double seconds) {
  TimeState& s = timeState();
  if (seconds <= 0.0) return;
  s.fixedSteps = static_cast<std::int64_t>(s.fixedTime / seconds);
  s.fixedDelta = seconds;
}
double Time::fixedTime() { return timeState().fixedTime; }
double Time::timeScale() { return timeState().scale; }
void Time::setTimeScale(double scale) { timeState().scale = scale < 0.0 ? 0.0 : scale; }
std::int64_t Time::frameCount() { return timeState().frames; }
Clock& Time::clock() { return *timeState().clock; }

void Time::reset(std::shared_ptr<Clock> clock) {
  TimeState& s = timeState();
  s = TimeState{};
  if (clock) s.clock = std::move(clock);
  s.startup = s.clock->now();
}

void Time::beginFrame(double unscaledSeconds) {
  TimeState& s = timeState();
  s.unscaledDelta = unscaledSeconds < 0.0 ? 0.0 : unscaledSeconds;
  s.delta = s.unscaledDelta * s.scale;
  s.time += s.delta;
  // Counted in whole steps so that sums of frame times do not drift below a step.
  while (static_cast<double>(s.fixedSteps + 1) * s.fixedDelta <= s.time + 1e-9) ++s.fixedSteps;
  s.fixedTime = static_cast<double>(s.fixedSteps) * s.fixedDelta;
  ++s.frames;
}

}  // namespace meridian
