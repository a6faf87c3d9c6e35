// The client executable in the game against the development server: the position
// reports that bring the server's world to life around it.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/client_process.h"
#include "app/development_server_test.h"

namespace {

using meridian::testing::ClientProcess;
using Clock = std::chrono::steady_clock;

// What the server's world knows of the one player in it.
struct Seen {
  bool placed = false;
  double latitude = 0, longitude = 0;
  float heading = 0;
  int colorInt = 0;
};

class ClientReportsToDevelopmentServer : public meridian::testing::DevelopmentServerTest {
 protected:
  // A new account and character, straight into the game.
  std::vector<std::string> arguments(std::initializer_list<std::string> more) {
    std::vector<std::string> args =
        clientArguments("reporter", {"--create-account", "reporter@example.com", "--character", "Surveyor"});
    args.insert(args.end(), more);
    return args;
  }

  std::optional<Seen> player() {
    return gameServer->call([](meridian::server::Game& game) -> std::optional<Seen> {
      for (meridian::server::SessionId id = 1; id <= 16; ++id) {
        if (const auto* p = game.world().player(id)) {
          return Seen{p->placed, p->position.latitude, p->position.longitude, p->heading, p->record.colorInt};
        }
      }
      return std::nullopt;
    });
  }

  // Waits, text by text as the server takes them, until the player satisfies `done`.
  std::optional<Seen> waitFor(const std::function<bool(const Seen&)>& done,
                              std::chrono::seconds timeout = std::chrono::seconds(20)) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
      std::size_t handled = gameServer->handledTexts();
      std::optional<Seen> seen = player();
      if (seen && done(*seen)) return seen;
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return std::nullopt;
      gameServer->waitForHandled(handled + 1, left);
    }
  }
};

TEST_F(ClientReportsToDevelopmentServer, TheServerPlacesThePlayerWhereThePhoneIs) {
  ClientProcess client(arguments({"--gps", "fixed:46.2044,6.1432", "--compass", "135"}), "s3cret!");
  ASSERT_TRUE(client.readUntil("Showing scene encounter")) << client.output();
  std::optional<Seen> seen = waitFor([](const Seen& s) { return s.placed; });
  ASSERT_TRUE(seen) << client.output();
  // The sample's single-precision degrees, written with seven digits.
  EXPECT_DOUBLE_EQ(seen->latitude, 46.2044);
  EXPECT_DOUBLE_EQ(seen->longitude, 6.1432);
  EXPECT_EQ(seen->heading, 135.0f);
  // Without the server's player messages the client knows no faction of its own yet.
  EXPECT_EQ(seen->colorInt, 1);
  EXPECT_EQ(client.output().find("there is no MapSingletonHandler"), std::string::npos) << client.output();
}

TEST_F(ClientReportsToDevelopmentServer, WithoutACompassTheReportsComeAboutOnceASecond) {
  ClientProcess client(arguments({"--compass", "none"}), "s3cret!");
  ASSERT_TRUE(client.readUntil("Showing scene encounter")) << client.output();
  // Each synthetic report turns its heading by one degree: the heading counts them.
  std::optional<Seen> first = waitFor([](const Seen& s) { return s.placed; });
  ASSERT_TRUE(first) << client.output();
  EXPECT_DOUBLE_EQ(first->latitude, 47.3769);
  EXPECT_DOUBLE_EQ(first->longitude, 8.5417);
  const float start = first->heading;
  const auto started = Clock::now();
  std::optional<Seen> later = waitFor([&](const Seen& s) { return s.heading >= start + 3.0f; });
  ASSERT_TRUE(later) << client.output();
  // Three more reports, each more than a second after the one before (with room for
  // the network's delays).
  EXPECT_GE(Clock::now() - started, std::chrono::milliseconds(2500));
}

}  // namespace
