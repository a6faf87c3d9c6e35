#pragma once
// Base fixture: a clean engine with a fake clock, a quiet console, and a capture of
// every log line written during the test.

#include <gtest/gtest.h>

#include <memory>

#include "platform/engine/clock.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/time.h"

namespace meridian::testing {

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log::setConsoleEnabled(false);
    Engine::reset();
  }
  void TearDown() override { Engine::reset(); }

  // One frame of dt seconds (the fake clock advances with it).
  void step(double dt = 1.0 / 15.0) { Engine::step(dt); }
  void steps(int n, double dt = 1.0 / 15.0) {
    for (int i = 0; i < n; ++i) Engine::step(dt);
  }
  FakeClock& clock() { return dynamic_cast<FakeClock&>(Time::clock()); }

  LogCapture log;
};

}  // namespace meridian::testing
