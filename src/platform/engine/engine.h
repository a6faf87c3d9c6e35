#pragma once
// The engine step and the one reset entry. Each frame: start new components, update
// active ones in creation order, carry out destructions, then apply a pending scene
// load. Tests drive it with step(dt) and a fake clock; the application in real time.

#include <functional>
#include <memory>

#include "platform/engine/clock.h"

namespace meridian {

class Engine {
 public:
  // A clean engine: every object is destroyed (their destroy hooks run), scenes,
  // prefabs, time, input and application state return to their start, and every
  // registered reset hook runs. With no clock a FakeClock is installed.
  static void reset(std::shared_ptr<Clock> clock = nullptr);

  // Registers an area's reset of its class-wide state; run by every reset().
  // Returns true so that it can initialise a namespace-scope constant.
  static bool addResetHook(std::function<void()> hook);

  // One frame lasting dt seconds; a FakeClock is advanced by dt first.
  static void step(double dt);
  // One frame whose duration is the clock time since the previous frame.
  static void runFrame();
  // Frames in real time at the application's target frame rate, sleeping between
  // them, until a quit is requested or keepGoing returns false.
  static void runRealTime(const std::function<bool()>& keepGoing);
  // How long the last frame of runRealTime worked, its sleep left out, in seconds.
  static double lastFrameWorkSeconds();

  static bool inFrame();
  // Number of live objects, destroyed-but-not-yet-removed ones excluded.
  static std::size_t objectCount();

 private:
  static void frame(double dt);
};

}  // namespace meridian
