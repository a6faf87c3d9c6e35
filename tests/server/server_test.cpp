// The whole server over real TLS on loopback, played by scripted clients. Server time
// is driven by the test; waits on the wire have generous deadlines as a safety net.

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <list>

#include "server/log.h"
#include "server/net/game_server.h"
#include "server/world/geo.h"
#include "server/world/monster_kinds.h"
#include "server/world/rules.h"
#include "server_fixture.h"
#include "wire/text.h"

namespace meridian::server {
namespace {

using namespace std::chrono_literals;
using server::testing::kDigest;
using server::testing::kHome;
using server::testing::lines;
using server::testing::locationText;
using server::testing::ServerTest;
using server::testing::TestClient;
using server::testing::travelled;

TEST_F(ServerTest, APlayerComesInFightsGainsAndLevelsUp) {
  TestClient& c = connect();
  auto selected = newPlayer(c, "ann", "Ann");
  TestClient& latecomer = connect();
  latecomer.send("ACCOUNTCREATION ANN " + std::string(kDigest) + " other@example.org");
  EXPECT_EQ(latecomer.waitFor("ACCOUNTCREATEFAILINUSE"), "ACCOUNTCREATEFAILINUSE");
  ASSERT_EQ(selected.size(), 4u);
  EXPECT_EQ(selected[1], "Ann");
  const std::int64_t uid = text::parseInt64(selected[2]);
  const std::int64_t inventory = text::parseInt64(selected[3]);
  EXPECT_EQ(text::parseInt64(lines(c.waitFor("INVENTORYLONG"))[1]), inventory);

  c.send(locationText(kHome));
  EXPECT_EQ(text::parseInt32(lines(c.waitFor("TERRAINCHUNKDATA"))[1]), 1);
  EXPECT_EQ(lines(c.waitFor("QUESTDATALONG")).size(), 42u);
  auto own = ownReport(c, uid);
  EXPECT_GE(own.size(), 30u);
  EXPECT_DOUBLE_EQ(text::parseDouble(own[7]), kHome.latitude);  // the first report of all
  auto monster = lines(c.waitFor("MONSTERLONG"));
  EXPECT_GE(monster.size(), 43u);

  // Three kills: experience, loot and a finished quest stage.
  auto toad = spawnNextTo(kHome, 4, true);
  defeat(c, toad);
  auto hit = lines(c.waitUntil([&](const std::string& m) {
    return text::keyword(m) == "MONSTERDAMAGESHORT" && text::parseInt64(lines(m)[1]) == toad;
  }));
  EXPECT_GT(text::parseFloat(hit[2]), 0);
  c.waitUntil([](const std::string& m) { return text::keyword(m) == "ITEMLONG" && lines(m)[4] == "Toad Oil"; });
  EXPECT_EQ(text::parseInt64(lines(c.waitFor("INVENTORYLONG"))[1]), inventory);
  auto progress = lines(c.waitFor("QUESTDATALONG"));
  EXPECT_EQ(text::parseInt32(progress[41]), 1);
  ownReport(c, uid, [](const auto& l) { return text::parseInt32(l[18]) > 0; });

  defeat(c, spawnNextTo(kHome, 4, false));
  defeat(c, spawnNextTo(kHome, 4, false));
  auto done = lines(c.waitUntil(
      [](const std::string& m) { return text::keyword(m) == "QUESTDATALONG" && text::parseBool(lines(m)[39]); }));
  EXPECT_EQ(text::parseInt32(done[41]), 3);
  own = ownReport(c, uid, [](const auto& l) { return text::parseInt32(l[18]) > text::parseInt32(l[19]); });
  EXPECT_EQ(text::parseInt32(own[17]), 1);

  // The first asks for one point, not five: refused, or the second would not fit.
  c.send("LEVELMEPLEASE  11 10 10 10 ");
  c.send("LEVELMEPLEASE  12 11 10 12 ");
  own = ownReport(c, uid, [](const auto& l) { return text::parseInt32(l[17]) == 2; });
  EXPECT_EQ(text::parseInt32(own[19]), rules::nextLevelXp(2));
  EXPECT_EQ(text::parseInt32(own[20]), 12);
  EXPECT_EQ(text::parseInt32(own[21]), 11);
  EXPECT_EQ(text::parseInt32(own[23]), 12);

  // Pings come every ten seconds and are answered.
  for (int i = 0; i < 4; ++i) {
    c.forget("PING");
    advance(10000ms);
    c.waitFor("PING");
  }
  const geo::Point moved = geo::offset(kHome, 2, 2);
  c.send(locationText(moved));
  ownReport(c, uid, [&](const auto& l) { return text::parseDouble(l[7]) == travelled(moved.latitude); });
}

TEST_F(ServerTest, ASilentClientIsClosedAndShutdownSaysLogout) {
  log::Capture capture;
  server->stop();
  // SetUp started a server with an hour's patience; this one gives a silent client 30 seconds,
  // which the three steps of ten below use up.
  start(30'000);
  TestClient& quiet = connect();
  quiet.answerPings = false;
  TestClient& lively = connect();
  newPlayer(lively, "bob", "Bob");
  for (int i = 0; i < 3; ++i) {
    advance(10000ms);
    // The lively client must read in each round, or its ping would go unanswered and it would be
    // closed as well.
    lively.waitFor("PING");
  }
  EXPECT_TRUE(quiet.waitClosed());
  EXPECT_TRUE(capture.waitFor({"event=ping_timeout"}, 15s));

  sync();
  // Stopping runs on another thread so that this one can read the LOGOUT while it happens. The get
  // below waits for the end, so the last log line can be checked without waiting.
  auto stopping = std::async(std::launch::async, [&] { server->stop(); });
  EXPECT_EQ(lively.waitFor("LOGOUT"), "LOGOUT");
  EXPECT_TRUE(lively.waitClosed());
  stopping.get();
  EXPECT_TRUE(capture.contains({"event=server_stopped"}));
}

TEST_F(ServerTest, ClientsThatDoNotReadAreClosedWhileTheServerGoesOn) {
  log::Capture capture;
  server->stop();
  start(30'000, 1);  // any message beyond what is being written is too much
  TestClient& a = connect();
  TestClient& b = connect();
  advance(10000ms);  // both are pinged, one after the other
  EXPECT_TRUE(a.waitClosed());
  EXPECT_TRUE(b.waitClosed());
  EXPECT_TRUE(capture.waitFor({"event=send_backlog"}, 15s));
  // The call is answered by the server itself, so it shows both that the sessions are gone and
  // that the server still runs.
  EXPECT_EQ(server->call([](Game& g) { return g.sessionCount(); }), 0u);
}

TEST_F(ServerTest, ARestartKeepsAccountsAndCharacters) {
  TestClient& c = connect();
  auto selected = newPlayer(c, "carol", "Carol");
  c.send(locationText(kHome));
  sync();
  const std::string ca = meridian::testing::TempDir::read(server->caFile());
  // The old clients must go before the restart: sync adds up what the listed clients sent, and the
  // new server has handled none of it.
  clients.clear();
  server->stop();

  start();
  EXPECT_EQ(meridian::testing::TempDir::read(server->caFile()), ca) << "the CA is kept, so clients keep trusting it";
  TestClient& again = connect();
  again.send("LOGIN carol " + std::string(kDigest));
  // LCLWC answers a login that has characters to return to, where a new account gets LCL. The ids
  // must match those from before the restart.
  auto back = lines(again.waitFor("LCLWC"));
  ASSERT_EQ(back.size(), 4u);
  EXPECT_EQ(back[1], "Carol");
  EXPECT_EQ(back[2], selected[2]);
  EXPECT_EQ(back[3], selected[3]);
  TestClient& stranger = connect();
  stranger.send("LOGIN carol 0000000000000000000000000000000000000000");
  EXPECT_EQ(stranger.waitFor("LFL"), "LFL");
}

TEST_F(ServerTest, BadFramesCloseOnlyTheirSession) {
  log::Capture capture;
  TestClient& player = connect();
  auto selected = newPlayer(player, "dora", "Dora");
  const std::int64_t uid = text::parseInt64(selected[2]);
  player.send(locationText(kHome));

  // Writes whatever length it is told, without comparing it with the payload, so a frame can lie
  // about its size.
  auto withPrefix = [](std::int32_t length, wire::Bytes payload) {
    wire::Bytes out(4);
    wire::writeBigEndian32(length, out.data());
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
  };
  // Each entry breaks a different layer: compression, then the text encoding inside a proper
  // frame, then the length itself. The last two send no payload, so they must be refused on the
  // prefix alone.
  const std::vector<std::pair<std::string, wire::Bytes>> bad = {
      {"not gzip", withPrefix(5, {1, 2, 3, 4, 5})},
      {"not base64", wire::frame(wire::gzip(wire::asBytes("LOGIN !!not base64!!")))},
      {"too long", withPrefix(0x7FFFFFF0, {})},
      {"negative length", withPrefix(-5, {})},
  };
  for (const auto& [what, bytes] : bad) {
    SCOPED_TRACE(what);
    TestClient& intruder = connect();  // a good frame first
    intruder.sendRaw(bytes);
    EXPECT_TRUE(intruder.waitClosed());
  }
  EXPECT_TRUE(capture.waitFor({"event=bad_frame"}, 15s));

  // The first player moves after all the intruders are gone; seeing the new longitude in a report
  // proves its session was left alone.
  const geo::Point moved = geo::offset(kHome, 1, 1);
  player.send(locationText(moved));
  ownReport(player, uid, [&](const auto& l) { return text::parseDouble(l[8]) == travelled(moved.longitude); });
}

TEST_F(ServerTest, NamesFullOfSqlComeBackLiterally) {
  TestClient& c = connect();
  const std::string user = "o'neil_%;--", character = "'; DROP TABLE characters;--";
  auto selected = newPlayer(c, user, character);
  ASSERT_EQ(selected.size(), 4u);
  EXPECT_EQ(selected[1], character);
  clients.clear();

  TestClient& wildcard = connect();
  // Differs from the stored name only where that has "_", so it would match if "_" stood for any
  // character. The same connection may then log in with the right name.
  wildcard.send("LOGIN o'neilx%;-- " + std::string(kDigest));
  EXPECT_EQ(wildcard.waitFor("LFL"), "LFL");
  wildcard.send("LOGIN " + user + " " + kDigest);
  auto back = lines(wildcard.waitFor("LCLWC"));
  EXPECT_EQ(back[1], character);
  EXPECT_EQ(back[2], selected[2]);
}

}  // namespace
}  // namespace meridian::server
