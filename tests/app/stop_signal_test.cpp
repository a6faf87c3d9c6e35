// The stop signal's wait ends when SIGINT or SIGTERM comes, whichever thread its
// handler runs on: a run waiting to reconnect must not sleep through Ctrl-C.

#include "app/client/stop_signal.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace meridian::app {
namespace {

TEST(StopSignal, ASignalRaisedOnAnotherThreadEndsALongWait) {
  for (int signal : {SIGINT, SIGTERM}) {
    const StopSignal stop;
    EXPECT_EQ(stop.number(), 0);
    EXPECT_FALSE(stop.waitFor(std::chrono::milliseconds(0)));
    // Sent to the process: the kernel picks the thread that runs the handler.
    std::thread sender([signal] { ::kill(::getpid(), signal); });
    EXPECT_TRUE(stop.waitFor(std::chrono::hours(1)));
    sender.join();
    EXPECT_EQ(stop.number(), signal);
    // Once it has come, every later wait returns at once.
    EXPECT_TRUE(stop.waitFor(std::chrono::hours(1)));
  }
}

}  // namespace
}  // namespace meridian::app
