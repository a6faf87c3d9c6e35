#pragma once
// The whole server over real TLS on loopback, played by scripted clients. Server time
// is driven by the test; waits on the wire have generous deadlines as a safety net.

#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <memory>

#include "server/net/game_server.h"
#include "server/world/geo.h"
#include "server/world/monster_kinds.h"
#include "server_test_support.h"
#include "support/quick_server_settings.h"
#include "support/temp_dir.h"
#include "support/test_client.h"
#include "wire/text.h"

namespace meridian::server::testing {

using namespace std::chrono_literals;

inline constexpr const char* kDigest = "2fd4e1c67a2d28fced849ee1bb76e7391b93eb12";
inline constexpr geo::Point kHome{47.3769, 8.5417};

// A coordinate as it reads after travelling in a command (15 significant digits).
inline double travelled(double degrees) { return text::parseDouble(text::formatDouble(degrees)); }

inline std::string locationText(geo::Point p) {
  return "LOCATION " + text::formatDouble(p.latitude) + " " + text::formatDouble(p.longitude) +
         " 410 90 15 1.2 14.9 3 1 False";
}

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override { start(); }
  void TearDown() override {
    clients.clear();
    if (server) server->stop();
  }

  // Clients here answer pings only while they read, so sessions get a long patience
  // unless a test is about the heartbeat itself.
  void start(std::int64_t pingTimeoutMs = 3'600'000, std::size_t maxQueuedBytes = 32u << 20) {
    start([&](ServerSettings& s) {
      s.pingTimeoutMs = pingTimeoutMs;
      s.maxQueuedBytes = maxQueuedBytes;
    });
  }
  // A server with the tests' usual settings, then whatever `adjust` changes.
  void start(const std::function<void(ServerSettings&)>& adjust) {
    ServerSettings s = testSettings();
    adjust(s);
    server = std::make_unique<GameServer>(s);
    server->start();
  }
  ServerSettings testSettings() const {
    ServerSettings s = quickServerSettings(dir.path() / "data", 99);
    s.pingTimeoutMs = 3'600'000;
    s.manualClock = true;
    s.hashThreads = 1;
    return s;
  }

  // A client the game already knows: its first text is handled only once the
  // server's side of the handshake is done.
  TestClient& connect(const std::string& from = "127.0.0.1") {
    TestClient& c = clients.emplace_back(server->endpoint(), server->caFile(), "localhost", from);
    c.send("PONG PING");
    sync();
    return c;
  }

  // Returns once the server has handled everything the clients sent.
  void sync() {
    std::size_t total = 0;
    for (const TestClient& c : clients) total += c.sent();
    ASSERT_TRUE(server->waitForHandled(total, 15s));
  }
  void advance(std::chrono::milliseconds ms) {
    sync();
    server->advance(ms);
  }

  // Account, login and a new character; returns the CHARSELECTED lines.
  std::vector<std::string> newPlayer(TestClient& c, const std::string& user, const std::string& character) {
    c.send("ACCOUNTCREATION " + user + " " + kDigest + " " + "someone@example.org");
    EXPECT_EQ(c.waitFor("ACCOUNTCREATESUCCESS"), "ACCOUNTCREATESUCCESS");
    c.send("LOGIN " + user + " " + kDigest);
    EXPECT_EQ(c.waitFor("LCL"), "LCL");
    c.send("CHARCREATENEW \n" + character);
    return lines(c.waitFor("CHARSELECTED"));
  }

  // The player's own report once it shows what `holds` wants; server time moves on
  // a second at a time until it does (reports already on the way may be older).
  std::vector<std::string> ownReport(
      TestClient& c, std::int64_t uid,
      const std::function<bool(const std::vector<std::string>&)>& holds = [](const std::vector<std::string>&) {
        return true;
      }) {
    for (int i = 0; i < 5; ++i) {
      advance(1000ms);
      try {
        return lines(c.waitUntil(
            [&](const std::string& m) {
              if (text::keyword(m) != "PLAYERSHORT") return false;
              auto l = lines(m);
              return text::parseInt64(l[1]) == uid && holds(l);
            },
            2s));
      } catch (const std::runtime_error&) {
        c.forget("PLAYERSHORT");
      }
    }
    ADD_FAILURE() << "no report of the player that holds";
    return std::vector<std::string>(30);
  }

  std::int64_t spawnNextTo(geo::Point p, int kind, bool loot) {
    return server->call(
        [&](Game& g) { return g.world().spawnMonster(*monsterKind(kind), 1, geo::offset(p, 3, 0), loot); });
  }

  bool alive(std::int64_t monster) {
    return server->call([&](Game& g) {
      const World::Monster* m = g.world().monster(monster);
      return m && m->alive();
    });
  }

  // Strikes until the monster falls.
  void defeat(TestClient& c, std::int64_t monster) {
    advance(1000ms);  // the client hears of it first
    for (int i = 0; i < 60 && alive(monster); ++i) {
      c.send("PLAYERDOATTACK " + text::formatInt(monster) + " True 0 False True ");
      advance(1500ms);
    }
    ASSERT_FALSE(alive(monster));
  }

  meridian::testing::TempDir dir;
  std::unique_ptr<GameServer> server;
  std::list<TestClient> clients;
};

}  // namespace meridian::server::testing
