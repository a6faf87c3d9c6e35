// Between two sessions no frame runs; a window must still answer, so that a person can
// close it, and say why nothing moves.

#include "app/client/reconnector.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/client/client_console.h"
#include "app/client/client_options.h"
#include "app/client/stop_signal.h"

namespace meridian::app {
namespace {

TEST(Reconnector, AViewIsShownTheWaitsNoticeAndClosingItEndsTheWaitAtOnce) {
  ClientConsole console(ClientOptions{}, [](const char*) { return std::optional<std::string>(); });
  Reconnector reconnector(console);
  const StopSignal stop;
  std::vector<std::string> shown;
  // Closed the first time it is shown: the wait ends without sleeping its second.
  const Reconnector::Wait wait = reconnector.waitBeforeNextSession(stop, std::nullopt, [&](const std::string& note) {
    shown.push_back(note);
    return false;
  });
  EXPECT_EQ(wait, Reconnector::Wait::Closed);
  EXPECT_EQ(shown, std::vector<std::string>{"connection lost, reconnecting in 1 s"});
  EXPECT_EQ(reconnector.reconnections(), 0u);
}

}  // namespace
}  // namespace meridian::app
