// Clients that try to wear the server down, each on loopback against the whole
// server: oversize frames before login, sessions that never log in, many connections
// from one address, password guessing, floods of logins, look-alike names, and the
// files the server leaves behind.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "server/log.h"
#include "server/store/store.h"
#include "server_fixture.h"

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

constexpr const char* kWrong = "de9f2c7fd25e1b3afad3e85a0bd17d9b100db4b3";

wire::Bytes prefixOnly(std::int32_t length) {
  wire::Bytes out(4);
  wire::writeBigEndian32(length, out.data());
  return out;
}

unsigned modeOf(const std::filesystem::path& file) {
  struct stat st {};
  EXPECT_EQ(::stat(file.c_str(), &st), 0) << file;
  return st.st_mode & 0777;
}

class HostileClientTest : public ServerTest {
 protected:
  std::size_t sessions() {
    return server->call([](Game& g) { return g.sessionCount(); });
  }
};

TEST_F(HostileClientTest, FramesBeforeLoginHoldAtMost64KiB) {
  TestClient& greedy = connect();
  greedy.sendRaw(prefixOnly(65537));
  EXPECT_EQ(greedy.waitFor("No!"), "No! bad frame: frame length 65537 is above the cap of 65536");
  EXPECT_TRUE(greedy.waitClosed());

  // Once logged in, a player's frames may be larger, up to the inflate cap of 1 MiB.
  TestClient& player = connect();
  newPlayer(player, "ann", "Ann");
  std::mt19937 random(3);
  std::string noise(200'000, 'x');
  for (char& c : noise) c = static_cast<char>('a' + random() % 26);
  player.send("DEBUG " + noise);  // some 200 KiB on the wire
  sync();
  player.send("DEBUG " + std::string(2u << 20, 'x'));  // small on the wire, 2 MiB inflated
  EXPECT_NE(player.waitFor("No!").find("bad frame"), std::string::npos);
  EXPECT_TRUE(player.waitClosed());
}

TEST_F(HostileClientTest, ASessionThatNeverLogsInIsClosedAfter30Seconds) {
  TestClient& idle = connect();
  idle.answerPings = false;  // its answer might cross the close; the heartbeat is not what is tested
  TestClient& player = connect();
  newPlayer(player, "ann", "Ann");
  for (int i = 0; i < 29; ++i) advance(1000ms);
  EXPECT_EQ(sessions(), 2u);
  advance(1000ms);
  EXPECT_EQ(idle.waitFor("No!"), "No! no login within 30 s");
  EXPECT_TRUE(idle.waitClosed());
  EXPECT_EQ(sessions(), 1u);
}

TEST_F(HostileClientTest, OneAddressHoldsNoMoreThanItsShareOfSessions) {
  server->stop();
  start([](ServerSettings& s) { s.maxSessionsPerAddress = 3; });
  for (int i = 0; i < 3; ++i) connect("127.0.0.2");
  TestClient& extra = clients.emplace_back(server->endpoint(), server->caFile(), "localhost", "127.0.0.2");
  EXPECT_EQ(extra.waitFor("No!"), "No! too many connections from your address");
  EXPECT_TRUE(extra.waitClosed());
  TestClient& elsewhere = connect("127.0.0.3");
  elsewhere.send("LOGIN nobody " + std::string(kDigest));
  EXPECT_EQ(elsewhere.waitFor("LFL"), "LFL");
  EXPECT_EQ(sessions(), 4u);
}

TEST_F(HostileClientTest, TheOwnersRightPasswordPassesAfterTenWrongOnesFromElsewhere) {
  server->stop();
  start([](ServerSettings& s) { s.loginTimeoutMs = 3'600'000; });
  TestClient& maker = connect();
  maker.send("ACCOUNTCREATION ann " + std::string(kDigest) + " ann@example.org");
  maker.waitFor("ACCOUNTCREATESUCCESS");
  for (int i = 0; i < 10; ++i) {
    TestClient& guesser = connect("127.0.0.2");
    guesser.send("LOGIN ann " + std::string(kWrong));
    // Long enough for the longest wait of a guessing address.
    advance(std::chrono::milliseconds(Game::kLongestPairDelayMs + Game::kLongestNameDelayMs));
    EXPECT_EQ(guesser.waitFor("LFL"), "LFL");
  }
  TestClient& owner = connect("127.0.0.1");
  owner.send("LOGIN ann " + std::string(kDigest));
  advance(std::chrono::milliseconds(Game::kLongestNameDelayMs));
  EXPECT_EQ(owner.waitFor("LCL"), "LCL");
}

TEST_F(HostileClientTest, ALoginFromElsewhereCompletesWhileOneAddressFloodsLogins) {
  server->stop();
  start([](ServerSettings& s) { s.passwordIterations = 50'000; });  // about 20 ms a check
  TestClient& owner = connect("127.0.0.3");
  owner.send("ACCOUNTCREATION ann " + std::string(kDigest) + " ann@example.org");
  owner.waitFor("ACCOUNTCREATESUCCESS");
  std::vector<TestClient*> flood;
  for (int i = 0; i < 30; ++i) flood.push_back(&connect("127.0.0.2"));
  log::Capture capture;
  for (int i = 0; i < 30; ++i) flood[static_cast<std::size_t>(i)]->send("LOGIN flood" + std::to_string(i) + " " + kWrong);
  sync();
  owner.send("LOGIN ann " + std::string(kDigest));
  EXPECT_EQ(owner.waitFor("LCL"), "LCL");
  std::size_t answeredBefore = 0;
  for (const std::string& line : capture.lines()) {
    if (line.find("event=login_ok") != std::string::npos) break;
    answeredBefore += line.find("event=login_failed") != std::string::npos;
  }
  EXPECT_LT(answeredBefore, 10u) << "the owner waited for the flood";
}

TEST_F(HostileClientTest, LookAlikeAndHiddenCharactersInNamesAreRefused) {
  TestClient& c = connect();
  auto create = [&](const std::string& user) {
    c.send("ACCOUNTCREATION " + user + " " + kDigest + " someone@example.org");
    return c.waitUntil([](const std::string& m) { return text::keyword(m).starts_with("ACCOUNTCREATE"); });
  };
  EXPECT_EQ(create("alice"), "ACCOUNTCREATESUCCESS");
  struct Case {
    const char* what;
    std::string name, answer;
  } accounts[] = {
      {"Cyrillic a", "\xD0\xB0lice", "ACCOUNTCREATEFAILINUSE"},
      {"upper case", "ALICE", "ACCOUNTCREATEFAILINUSE"},
      {"zero-width joiner", "ali\xE2\x80\x8D" "ce", "ACCOUNTCREATEFAILWTF"},
      {"bidirectional override", "ali\xE2\x80\xAE" "ce", "ACCOUNTCREATEFAILWTF"},
      {"invalid UTF-8", "ali\xFF" "ce", "ACCOUNTCREATEFAILWTF"},
      {"unassigned", "ali\xF3\xA0\x80\x80" "ce", "ACCOUNTCREATEFAILWTF"},
  };
  for (const Case& k : accounts) EXPECT_EQ(create(k.name), k.answer) << k.what;

  TestClient& player = connect();
  newPlayer(player, "bob", "Bob the Bold");
  struct Name {
    const char* what;
    std::string name;
  } characters[] = {
      {"Cyrillic o", "B\xD0\xBE" "b the Bold"},
      {"other case", "BOB THE BOLD"},
      {"zero-width joiner", "Da\xE2\x80\x8Dve"},
      {"bidirectional isolate", "Da\xE2\x81\xA6ve"},
      {"invalid UTF-8", "Da\xC0\xAFve"},
  };
  TestClient& fresh = connect();
  fresh.send("ACCOUNTCREATION dave " + std::string(kDigest) + " d@example.org");
  fresh.waitFor("ACCOUNTCREATESUCCESS");
  fresh.send("LOGIN dave " + std::string(kDigest));
  fresh.waitFor("LCL");
  for (const Name& n : characters) {
    fresh.send("CHARCREATENEW \n" + n.name);
    EXPECT_EQ(fresh.waitUntil([](const std::string& m) { return text::keyword(m).starts_with("CHARSELECT"); }),
              "CHARSELECTFAILED")
        << n.what;
  }
  fresh.send("CHARCREATENEW \nDave");
  EXPECT_EQ(lines(fresh.waitFor("CHARSELECTED"))[1], "Dave") << "stored and shown as typed";
}

TEST_F(HostileClientTest, TheDatabaseItsJournalsAndTheLogAreTheOwnersAlone) {
  server->stop();
  const std::filesystem::path log = dir.path() / "server.log";
  log::addFile(log.string());
  start();
  TestClient& c = connect();
  newPlayer(c, "ann", "Ann");
  const std::filesystem::path data = dir.path() / "data";
  for (const char* name : {"meridian.db", "meridian.db-wal", "meridian.db-shm"}) {
    EXPECT_EQ(modeOf(data / name), 0600u) << name;
  }
  EXPECT_EQ(modeOf(log), 0600u);
  clients.clear();
  server->stop();
  log::removeFiles();

  // A database left readable by others is closed up when the server opens it.
  ::chmod((data / "meridian.db").c_str(), 0644);
  start();
  EXPECT_EQ(modeOf(data / "meridian.db"), 0600u);
}

// The server runs in a child process that the test kills without warning; the pipe
// carries its port out and the test's clock steps in.
TEST(ServerCrash, APositionIsKeptAcrossAKillFiveSecondsAfterAMove) {
  meridian::testing::TempDir dir;
  ServerSettings settings;
  settings.listenPort = 0;
  settings.dataDir = dir.path() / "data";
  settings.manualClock = true;
  settings.passwordIterations = 1000;
  settings.pingTimeoutMs = 3'600'000;
  settings.seed = 5;
  int toChild[2], fromChild[2];
  ASSERT_EQ(::pipe(toChild), 0);
  ASSERT_EQ(::pipe(fromChild), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Served until killed: 'h' + count waits for that many handled texts, 'a' + ms
    // moves server time on; each is acknowledged with one byte.
    try {
      GameServer server(settings);
      server.start();
      std::uint16_t port = server.endpoint().port();
      if (::write(fromChild[1], &port, sizeof port) != sizeof port) ::_exit(2);
      char command;
      std::uint64_t value;
      while (::read(toChild[0], &command, 1) == 1 && ::read(toChild[0], &value, sizeof value) == sizeof value) {
        if (command == 'h') server.waitForHandled(value, 15s);
        if (command == 'a') server.advance(std::chrono::milliseconds(value));
        if (::write(fromChild[1], &command, 1) != 1) break;
      }
    } catch (...) {
    }
    ::_exit(1);
  }
  struct Reaper {
    pid_t pid;
    ~Reaper() {
      if (pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
      }
    }
  } reaper{child};
  auto order = [&](char command, std::uint64_t value) {
    char ack = 0;
    ASSERT_EQ(::write(toChild[1], &command, 1), 1);
    ASSERT_EQ(::write(toChild[1], &value, sizeof value), static_cast<ssize_t>(sizeof value));
    ASSERT_EQ(::read(fromChild[0], &ack, 1), 1);
  };
  std::uint16_t port = 0;
  ASSERT_EQ(::read(fromChild[0], &port, sizeof port), static_cast<ssize_t>(sizeof port));
  const geo::Point moved = geo::offset(kHome, 40, -25);
  {
    TestClient c({asio::ip::make_address("127.0.0.1"), port}, settings.dataDir / "ca.pem");
    c.send("ACCOUNTCREATION ann " + std::string(kDigest) + " a@example.org");
    c.waitFor("ACCOUNTCREATESUCCESS");
    c.send("LOGIN ann " + std::string(kDigest));
    c.waitFor("LCL");
    c.send("CHARCREATENEW \nAnn");
    c.waitFor("CHARSELECTED");
    c.send(locationText(kHome));
    c.waitFor("TERRAINCHUNKDATA");
    order('a', 10'000);
    c.send(locationText(moved));
    order('h', c.sent());
    for (int i = 0; i < 5; ++i) order('a', 1000);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    reaper.pid = 0;
  }
  store::Store store(settings.dataDir / "meridian.db");
  auto characters = store.characters(store.findAccount("ann")->id);
  ASSERT_EQ(characters.size(), 1u);
  ASSERT_TRUE(characters[0].latitude);
  EXPECT_DOUBLE_EQ(*characters[0].latitude, travelled(moved.latitude));
  EXPECT_DOUBLE_EQ(*characters[0].longitude, travelled(moved.longitude));
}

}  // namespace
}  // namespace meridian::server
