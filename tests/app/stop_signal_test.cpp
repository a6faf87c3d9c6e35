// The stop signal's wait ends when SIGINT or SIGTERM comes, whichever thread its
// handler runs on: a run waiting to reconnect must not sleep through Ctrl-C.

#include "app/client/stop_signal.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <thread>

namespace meridian::app {
namespace {

TEST(StopSignal, ASignalRaisedOnAnotherThreadEndsALongWait) {
  for (int signal : {SIGINT, SIGTERM}) {
    const StopSignal stop;
    EXPECT_EQ(stop.number(), 0);
    EXPECT_FALSE(stop.waitFor(std::chrono::milliseconds(0)));
    // Raised on another thread, so the handler runs there and the wait learns of it
    // only through the pipe. (A signal sent to the whole process could land on
    // ThreadSanitizer's own background thread, which never runs handlers.)
    std::thread sender([signal] { ::pthread_kill(::pthread_self(), signal); });
    EXPECT_TRUE(stop.waitFor(std::chrono::hours(1)));
    sender.join();
    EXPECT_EQ(stop.number(), signal);
    // Once it has come, every later wait returns at once.
    EXPECT_TRUE(stop.waitFor(std::chrono::hours(1)));
  }
}

}  // namespace
}  // namespace meridian::app
