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
    // Sent to the process: the kernel picks the thread that runs the handler. The
    // sender then waits too, as the client's threads stay blocked rather than end: a
    // thread that ended right after the signal could take it along unhandled under
    // ThreadSanitizer, which runs a handler at the receiving thread's next blocking call.
    bool senderWoken = false;
    std::thread sender([signal, &stop, &senderWoken] {
      ::kill(::getpid(), signal);
      senderWoken = stop.waitFor(std::chrono::hours(1));
    });
    EXPECT_TRUE(stop.waitFor(std::chrono::hours(1)));
    sender.join();
    EXPECT_TRUE(senderWoken);
    EXPECT_EQ(stop.number(), signal);
    // Once it has come, every later wait returns at once.
    EXPECT_TRUE(stop.waitFor(std::chrono::hours(1)));
  }
}

}  // namespace
}  // namespace meridian::app
