// Clients that try to wear the server down, each on loopback against the whole
// server: oversize frames before login, sessions that never log in, handshakes that
// never finish, half frames, many connections at once and from one address, password
// guessing, floods of logins, look-alike names, and the files the server leaves behind.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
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
using server::testing::quickServerSettings;
using server::testing::ServerTest;
using server::testing::TestClient;
using server::testing::travelled;

constexpr const char* kWrongGuessDigest = "de9f2c7fd25e1b3afad3e85a0bd17d9b100db4b3";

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

// Reads a raw connection until the server ends it; false when it is still open after
// `patience`.
bool endedByServer(asio::ip::tcp::socket& socket, std::chrono::milliseconds patience) {
  auto& io = static_cast<asio::io_context&>(socket.get_executor().context());
  std::array<std::uint8_t, 4096> buffer;
  bool ended = false;
  std::function<void()> readOn = [&] {
    socket.async_read_some(asio::buffer(buffer), [&](const asio::error_code& ec, std::size_t) {
      if (ec) {
        ended = true;
      } else {
        readOn();
      }
    });
  };
  readOn();
  io.restart();
  io.run_for(patience);
  if (!ended) {
    socket.cancel();
    io.restart();
    io.run();
  }
  return ended;
}

// Many TLS clients on one I/O context, all under way at once: each connects from its
// address, completes the handshake, sends its text and keeps the first text it is sent.
class Crowd {
 public:
  Crowd(asio::ip::tcp::endpoint server, const std::filesystem::path& caFile) : server_(server) {
    tls_.load_verify_file(caFile.string());
    tls_.set_verify_mode(asio::ssl::verify_peer);
  }

  void join(const std::string& from, std::string_view text) {
    auto& m = *members_.emplace_back(std::make_unique<Member>(io_, tls_));
    m.hello = wire::clientFrame(text);
    m.stream.set_verify_callback(asio::ssl::host_name_verification("localhost"));
    SSL_set_tlsext_host_name(m.stream.native_handle(), "localhost");
    m.stream.next_layer().open(asio::ip::tcp::v4());
    m.stream.next_layer().bind({asio::ip::make_address(from), 0});
    m.stream.next_layer().async_connect(server_, [this, &m](const asio::error_code& ec) {
      if (ec) return finish(m, "connect: " + ec.message());
      m.stream.async_handshake(asio::ssl::stream_base::client, [this, &m](const asio::error_code& e) {
        if (e) return finish(m, "handshake: " + e.message());
        asio::async_write(m.stream, asio::buffer(m.hello), [this, &m](const asio::error_code& w, std::size_t) {
          if (w) return finish(m, "write: " + w.message());
          read(m);
        });
      });
    });
  }

  // Runs until every member has its answer (or failed); false when time ran out first.
  bool run(std::chrono::milliseconds patience) {
    io_.run_for(patience);
    return finished_ == members_.size();
  }

  // How many members got each answer.
  std::map<std::string, std::size_t> answers() const {
    std::map<std::string, std::size_t> out;
    for (const auto& m : members_) ++out[m->answer];
    return out;
  }

 private:
  struct Member {
    Member(asio::io_context& io, asio::ssl::context& tls) : stream(io, tls) {}
    asio::ssl::stream<asio::ip::tcp::socket> stream;
    wire::Bytes hello;
    std::array<std::uint8_t, 4096> buffer{};
    wire::FrameAssembler frames;
    std::string answer;
    bool done = false;
  };

  void read(Member& m) {
    m.stream.async_read_some(asio::buffer(m.buffer), [this, &m](const asio::error_code& ec, std::size_t n) {
      if (ec) return finish(m, "read: " + ec.message());
      m.frames.append({m.buffer.data(), n});
      if (auto payload = m.frames.next()) return finish(m, wire::serverPayloadText(*payload));
      read(m);
    });
  }

  void finish(Member& m, std::string answer) {
    if (m.done) return;
    m.done = true;
    m.answer = std::move(answer);
    if (++finished_ == members_.size()) io_.stop();
  }

  asio::io_context io_;
  asio::ssl::context tls_{asio::ssl::context::tls_client};
  asio::ip::tcp::endpoint server_;
  std::vector<std::unique_ptr<Member>> members_;
  std::size_t finished_ = 0;
};

// Raises the soft limit on open files to `needed`; false when the hard limit is lower.
bool allowOpenFiles(rlim_t needed) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  if (limit.rlim_cur >= needed) return true;
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < needed) return false;
  limit.rlim_cur = needed;
  return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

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

TEST_F(HostileClientTest, ASessionThatNeverLogsInIsClosedAfter120Seconds) {
  TestClient& idle = connect();
  idle.answerPings = false;  // its answer might cross the close; the heartbeat is not what is tested
  TestClient& player = connect();
  newPlayer(player, "ann", "Ann");
  for (int i = 0; i < 119; ++i) advance(1000ms);
  EXPECT_EQ(sessions(), 2u);
  advance(1000ms);
  EXPECT_EQ(idle.waitFor("No!"), "No! no login within 120 s");
  EXPECT_TRUE(idle.waitClosed());
  EXPECT_EQ(sessions(), 1u);
}

TEST_F(HostileClientTest, AHandshakeThatNeverFinishesIsClosedAfterItsTimeout) {
  log::Capture capture;
  server->stop();
  start([](ServerSettings& s) { s.handshakeTimeoutMs = 200; });
  asio::io_context io;
  // One says nothing at all; one starts its hello and stops, as a slow attacker would.
  asio::ip::tcp::socket silent(io), halfHello(io);
  silent.connect(server->endpoint());
  halfHello.connect(server->endpoint());
  const wire::Bytes hello{0x16, 0x03, 0x01, 0x02, 0x00, 0x01, 0x00, 0x01, 0xFC, 0x03, 0x03, 0x5A};
  asio::write(halfHello, asio::buffer(hello));
  EXPECT_TRUE(endedByServer(silent, 15s));
  EXPECT_TRUE(endedByServer(halfHello, 15s));
  ASSERT_TRUE(capture.waitFor({"event=session_closed", "reason=\"TLS handshake timed out\""}, 15s));
  std::size_t timeouts = 0;
  for (const std::string& line : capture.lines())
    timeouts += line.find("event=tls_handshake_timeout") != std::string::npos;
  EXPECT_EQ(timeouts, 2u);

  // A client that finishes its handshake in time is served as ever.
  TestClient& c = connect();
  EXPECT_EQ(newPlayer(c, "ann", "Ann").at(1), "Ann");
}

TEST_F(HostileClientTest, HalfAFrameAndThenSilenceEndsTheSessionInTimeAndGivesBackItsBuffer) {
  log::Capture capture;
  server->stop();
  start(30'000);  // a ping every 10 s; 30 s without an answer ends a session
  // A length prefix and half of what it promises.
  auto halfOf = [](std::int32_t length) {
    wire::Bytes out = prefixOnly(length);
    out.resize(4 + static_cast<std::size_t>(length) / 2, 'x');
    return out;
  };
  TestClient& stranger = connect();  // before a login, within the smaller cap
  stranger.answerPings = false;
  stranger.sendRaw(halfOf(60'000));
  TestClient& player = connect();  // after one, with room for much more
  player.answerPings = false;
  newPlayer(player, "ann", "Ann");
  player.sendRaw(halfOf(400'000));
  TestClient& lively = connect();
  newPlayer(lively, "bob", "Bob");

  for (int i = 0; i < 3; ++i) {
    advance(10000ms);
    lively.waitFor("PING");
  }
  // Their answers to the pings would follow the half frame: it is the silence that ends them.
  EXPECT_TRUE(stranger.waitClosed());
  EXPECT_TRUE(player.waitClosed());
  std::size_t timeouts = 0;
  for (const std::string& line : capture.lines()) timeouts += line.find("event=ping_timeout") != std::string::npos;
  EXPECT_EQ(timeouts, 2u);
  EXPECT_EQ(sessions(), 1u);
  // What the two held of their frames is the budget's again.
  EXPECT_EQ(server->bufferedBytes(), 0u);
  lively.send(locationText(kHome));
  EXPECT_EQ(lively.waitFor("QUESTDATALONG").substr(0, 13), "QUESTDATALONG");
}

TEST_F(HostileClientTest, FiveHundredConnectionsAtOnceAreAllServed) {
  constexpr std::size_t kCrowd = 500;
  // Sessions not logged in may hold a quarter of the cap: a cap for all of them at once,
  // and the one more below. Both ends of every connection are in this process, and the
  // cap stays below the limit.
  constexpr std::size_t kCap = 4 * (kCrowd + 1), kFiles = 2 * kCrowd + kCap + GameServer::kSpareFiles;
  if (!allowOpenFiles(kFiles)) GTEST_SKIP() << "the hard limit on open files is below " << kFiles;
  server->stop();
  start([&](ServerSettings& s) { s.maxSessions = kCap; });
  Crowd crowd(server->endpoint(), server->caFile());
  for (std::size_t i = 0; i < kCrowd; ++i) {
    // Twenty-five from each of twenty addresses, within what one address may hold.
    crowd.join("127.0.1." + std::to_string(1 + i / 25),
               "ACCOUNTCREATION crowd" + std::to_string(i) + " " + kDigest + " not-an-address");
  }
  ASSERT_TRUE(crowd.run(60s)) << "not everyone was answered";
  EXPECT_EQ(crowd.answers(), (std::map<std::string, std::size_t>{{"ACCOUNTCREATEFAILWTF", kCrowd}}));
  EXPECT_EQ(sessions(), kCrowd);

  // One more, beside them, plays as usual.
  TestClient& c = connect();
  EXPECT_EQ(newPlayer(c, "ann", "Ann").at(1), "Ann");
  EXPECT_EQ(sessions(), kCrowd + 1);
}

TEST_F(HostileClientTest, ConnectionsThatNeverLogInHoldOnlyAShareOfTheSessionsAndTheOldestGiveWay) {
  server->stop();
  start([](ServerSettings& s) { s.maxSessions = 4; });  // a share of one
  TestClient& idle = connect("127.0.0.2");
  TestClient& ann = connect();
  EXPECT_EQ(idle.waitFor("No!"), "No! too many are logging in now, try again later");
  EXPECT_TRUE(idle.waitClosed());
  newPlayer(ann, "ann", "Ann");
  TestClient& bob = connect();
  newPlayer(bob, "bob", "Bob");
  TestClient& cleo = connect();
  newPlayer(cleo, "cleo", "Cleo");
  // Three players and one that never logs in fill the cap; the next to come takes its place.
  TestClient& idleAgain = connect("127.0.0.3");
  EXPECT_EQ(sessions(), 4u);
  TestClient& dan = connect();
  EXPECT_EQ(idleAgain.waitFor("No!"), "No! too many are logging in now, try again later");
  EXPECT_TRUE(idleAgain.waitClosed());
  newPlayer(dan, "dan", "Dan");
  // Four players: the server is full, for anyone.
  TestClient& late = clients.emplace_back(server->endpoint(), server->caFile(), "localhost", "127.0.0.4");
  EXPECT_EQ(late.waitFor("No!"), "No! the server is full, try again later");
  EXPECT_TRUE(late.waitClosed());
  EXPECT_EQ(sessions(), 4u);
}

TEST(SessionCap, StaysBelowTheLimitOnOpenFilesWhichStartUpRaisesToTheHardOne) {
  rlimit original{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &original), 0);
  if (original.rlim_max < 400) GTEST_SKIP() << "the hard limit on open files is below 400";
  rlimit lowered = original;
  lowered.rlim_cur = 400;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
  meridian::testing::TempDir dir;
  log::Capture capture;
  ServerSettings s;
  s.listenPort = 0;
  s.dataDir = dir.path() / "data";
  s.manualClock = true;
  {
    GameServer server(s);
    server.start();
    EXPECT_EQ(server.settings().maxSessions, 400 - GameServer::kSpareFiles);
    EXPECT_TRUE(capture.contains({"event=session_cap_lowered", "max_sessions=1024", "open_files=400"}));
    server.stop();
  }
  EXPECT_EQ(raiseOpenFileLimit(), original.rlim_max);
  rlimit now{};
  ::getrlimit(RLIMIT_NOFILE, &now);
  EXPECT_EQ(now.rlim_cur, original.rlim_max);
  ::setrlimit(RLIMIT_NOFILE, &original);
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
    guesser.send("LOGIN ann " + std::string(kWrongGuessDigest));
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
  for (int i = 0; i < 30; ++i)
    flood[static_cast<std::size_t>(i)]->send("LOGIN flood" + std::to_string(i) + " " + kWrongGuessDigest);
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
      {"zero-width joiner",
       "ali\xE2\x80\x8D"
       "ce",
       "ACCOUNTCREATEFAILWTF"},
      {"bidirectional override",
       "ali\xE2\x80\xAE"
       "ce",
       "ACCOUNTCREATEFAILWTF"},
      {"invalid UTF-8",
       "ali\xFF"
       "ce",
       "ACCOUNTCREATEFAILWTF"},
      {"unassigned",
       "ali\xF3\xA0\x80\x80"
       "ce",
       "ACCOUNTCREATEFAILWTF"},
  };
  for (const Case& k : accounts) EXPECT_EQ(create(k.name), k.answer) << k.what;

  TestClient& player = connect();
  newPlayer(player, "bob", "Bob the Bold");
  struct Name {
    const char* what;
    std::string name;
  } characters[] = {
      {"Cyrillic o",
       "B\xD0\xBE"
       "b the Bold"},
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
  ServerSettings settings = quickServerSettings(dir.path() / "data", 5);
  settings.manualClock = true;
  settings.pingTimeoutMs = 3'600'000;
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
