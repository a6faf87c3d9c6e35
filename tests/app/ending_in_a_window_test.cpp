// A run with a window that ends on its connection: the window stays with the reason and
// what to do until the person closes it, rather than vanishing with the reason on a
// terminal nobody sees.

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/client/client_run.h"
#include "app/client/client_view.h"
#include "app/client/stop_signal.h"
#include "app/development_server_test.h"
#include "net/client_socket_thread.h"
#include "net/network_interface.h"

namespace meridian::testing {
namespace {

using app::ClientOptions;
using app::ClientView;

// Closed by the person after it has shown `closeAfter` pictures of a wait.
class ClosingView final : public ClientView {
 public:
  ClosingView(std::vector<std::string>& notices, int closeAfter, std::function<void(std::int64_t)> onFrame = {})
      : notices_(notices), closeAfter_(closeAfter), onFrame_(std::move(onFrame)) {}
  bool beforeFrame(std::int64_t frame) override {
    if (onFrame_) onFrame_(frame);
    return true;
  }
  bool whileWaiting(const std::string& notice) override {
    notices_.push_back(notice);
    return static_cast<int>(notices_.size()) < closeAfter_;
  }

 private:
  std::vector<std::string>& notices_;
  int closeAfter_;
  std::function<void(std::int64_t)> onFrame_;
};

class EndingInAWindow : public DevelopmentServerTest {
 protected:
  int run(const ClientOptions& options, std::function<void(std::int64_t)> onFrame = {}) {
    const app::StopSignal stop;
    std::ostringstream out;
    return app::runClient(options, stop, out, errors, [this, &onFrame](const ClientOptions&) {
      return std::make_unique<ClosingView>(notices, 3, onFrame);
    });
  }
  ClientOptions options() {
    ClientOptions o;
    o.port = gameServer->endpoint().port();
    o.dataDir = (dir / "client" / "Data").string();
    o.durationSeconds = 60;
    o.logFile = (dir / "client.log").string();
    return o;
  }

  std::vector<std::string> notices;
  std::ostringstream errors;
};

TEST_F(EndingInAWindow, ARefusedCertificateStaysWithWhatToDoUntilTheWindowCloses) {
  // The development CA is not among the system's roots.
  EXPECT_EQ(run(options()), 1);
  ASSERT_EQ(notices.size(), 3u) << errors.str();
  for (const std::string& notice : notices) {
    EXPECT_NE(notice.find("certificate was refused"), std::string::npos) << notice;
    EXPECT_NE(notice.find("meridian-server --client-config > ~/.config/meridian/client.toml"), std::string::npos)
        << notice;
    EXPECT_NE(notice.find("Close the window or press Escape to quit."), std::string::npos) << notice;
  }
  EXPECT_NE(errors.str().find("meridian-client: The server's certificate was refused"), std::string::npos)
      << errors.str();
}

TEST_F(EndingInAWindow, ARunThatEndsByItselfLeavesAtOnce) {
  ClientOptions o = options();
  o.caFile = gameServer->caFile().string();
  o.frames = 5;
  EXPECT_EQ(run(o), 0) << errors.str();
  EXPECT_TRUE(notices.empty());
}

TEST_F(EndingInAWindow, TheServersGoodbyeIsToldInTheWindowWithoutFailingTheRun) {
  ClientOptions o = options();
  o.caFile = gameServer->caFile().string();
  // Stopping the server says LOGOUT to every client: once the main menu is connected.
  const auto stopServerOnceConnected = [this](std::int64_t) {
    if (gameServer && NetworkInterface::ClientSocketThread::connectionState.load() ==
                          NetworkInterface::ClientSocketThread::ConnectionState::Connected) {
      gameServer->stop();
      gameServer.reset();
    }
  };
  EXPECT_EQ(run(o, stopServerOnceConnected), 0) << errors.str();
  ASSERT_EQ(notices.size(), 3u) << errors.str();
  EXPECT_NE(notices.front().find("The server ended the game"), std::string::npos) << notices.front();
  EXPECT_NE(notices.front().find("Close the window or press Escape to quit."), std::string::npos) << notices.front();
}

TEST(ConnectionAdvice, SaysWhatToDoForEachConnectionThatCannotBeMade) {
  using Worker = NetworkInterface::ClientSocketThread;
  using State = Worker::ConnectionState;
  const std::pair<State, std::string> cases[] = {
      {State::RetryWaiting, "systemctl --user start meridian-server"},
      {State::Failed, "systemctl --user start meridian-server"},
      {State::CertificateRefused,
       "mkdir -p ~/.config/meridian\nmeridian-server --client-config > ~/.config/meridian/client.toml"},
      {State::StartFailed, "address and port in ~/.config/meridian/client.toml"},
      {State::Connecting, ""},
      {State::Connected, ""},
      {State::NotStarted, ""},
  };
  const State before = Worker::connectionState;
  for (const auto& [state, advice] : cases) {
    Worker::connectionState = state;
    const std::optional<std::string> given = app::connectionAdvice();
    if (advice.empty()) {
      EXPECT_FALSE(given) << *given;
    } else {
      ASSERT_TRUE(given) << advice;
      EXPECT_NE(given->find(advice), std::string::npos) << *given;
    }
  }
  Worker::connectionState = before;
}

}  // namespace
}  // namespace meridian::testing
