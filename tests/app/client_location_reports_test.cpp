// The client executable in the game against the development server: the position
// reports that bring the server's world to life around it.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <signal.h>

#include "app/client_process.h"
#include "app/development_server_test.h"
#include "support/fake_device_bus.h"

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

TEST_F(ClientReportsToDevelopmentServer, APhonesGeoClueAndSensorCompassPlaceThePlayer) {
  meridian::testing::PrivateSystemBus bus;
  if (!bus.why().empty()) GTEST_SKIP() << bus.why();
  meridian::testing::FakeGeoClue geoclue(bus.address());
  meridian::testing::FakeSensorProxy proxy(bus.address(), /*hasCompass=*/true, 200.0);
  ClientProcess client(arguments({"--gps", "geoclue", "--compass", "sensor"}), "s3cret!");
  ASSERT_TRUE(geoclue.waitForStarts(1)) << client.output();
  EXPECT_EQ(proxy.claims(), 1);

  // A short walk: each fix moves the reported position, and the compass turns it.
  const std::pair<double, double> track[] = {{46.2044, 6.1432}, {46.2050, 6.1440}, {46.2058, 6.1449}};
  for (auto [latitude, longitude] : track) {
    geoclue.send({latitude, longitude, 5.0});
    std::optional<Seen> seen = waitFor([&](const Seen& s) {
      // The report's seven digits of the sample's single-precision degrees.
      return s.placed && std::abs(s.latitude - latitude) < 1e-6 && std::abs(s.longitude - longitude) < 1e-6;
    });
    ASSERT_TRUE(seen) << latitude << "," << longitude << "\n" << client.output();
  }
  EXPECT_TRUE(waitFor([](const Seen& s) { return s.heading == 200.0f; })) << client.output();
  proxy.setHeading(45.0);
  EXPECT_TRUE(waitFor([](const Seen& s) { return s.heading == 45.0f; })) << client.output();

  // Ending, the client lets go of the compass.
  ::kill(client.pid(), SIGTERM);
  EXPECT_EQ(client.wait(), 128 + SIGTERM) << client.output();
  EXPECT_EQ(proxy.releases(), 1);
  EXPECT_EQ(geoclue.asked().stops, 1);
}

}  // namespace
