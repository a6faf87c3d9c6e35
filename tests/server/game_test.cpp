// The entry flow and the heartbeat without sockets: what each login, account and
// character command is answered with, the limits on attempts, and the order of
// commands that arrive while a password is being checked.

#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include "server/game/game.h"
#include "server/log.h"
#include "server_test_support.h"
#include "support/temp_dir.h"
#include "wire/text.h"

namespace meridian::server {
namespace {

using server::testing::lines;
using server::testing::RecordingOutbox;

// Both have the accepted form of 40 lower-case hexadecimal digits. Accounts are made with kRight
// unless a test says otherwise, so a login with kWrong is well formed and fails on the comparison
// alone.
constexpr const char* kRight = "2fd4e1c67a2d28fced849ee1bb76e7391b93eb12";
constexpr const char* kWrong = "de9f2c7fd25e1b3afad3e85a0bd17d9b100db4b3";

std::string login(const std::string& user, const std::string& digest) { return "LOGIN " + user + " " + digest; }
std::string account(const std::string& user, const std::string& digest = kRight,
                    const std::string& email = "someone@example.org") {
  return "ACCOUNTCREATION " + user + " " + digest + " " + email;
}

class GameTest : public ::testing::Test {
 protected:
  GameTest() : store(dir.path() / "g.db") {
    // Few iterations keep hashing quick, and a world without monsters or simulated players adds no
    // messages of theirs to the outbox.
    settings.passwordIterations = 10;
    settings.world.monstersPerPlayer = 0;
    settings.world.simulatedPlayersPerArea = 0;
    settings.seed = 7;
    settings.loginTimeoutMs = 3'600'000;  // unless a test is about it
    remake();
  }

  void remake() {
    game =
        std::make_unique<Game>(settings, store, outbox, [this](std::function<void()> work, std::function<void()> done) {
          jobs.push_back({std::move(work), std::move(done)});
        });
  }

  // Runs the hashing jobs handed out so far, as the pool and the I/O thread would.
  void finishJobs() {
    // Each job is taken off the queue before it runs, because its completion may queue the next
    // one; the loop then runs that too.
    while (!jobs.empty()) {
      auto job = std::move(jobs.front());
      jobs.pop_front();
      job.first();
      job.second();
    }
  }

  SessionId connect(const std::string& address = "127.0.0.1") {
    SessionId id = next++;
    // The id stands in for the port, so connections from one address have different endpoints but
    // share the address that the attempt limits count by.
    game->connect(id, address + ":" + std::to_string(id), address);
    return id;
  }

  // Runs the oldest hashing job handed out.
  void finishOne() {
    // Needs a queued job; front() on an empty deque is undefined.
    auto job = std::move(jobs.front());
    jobs.pop_front();
    job.first();
    job.second();
  }

  // Sends a login and lets server time pass until it is answered; returns the answer
  // and how long it waited.
  std::pair<std::string, std::int64_t> loginWaiting(SessionId s, const std::string& text) {
    const std::size_t before = outbox.of(s).size();
    const std::int64_t start = now;
    game->receive(s, text);
    auto answered = [&] {
      for (std::size_t i = before; i < outbox.of(s).size(); ++i) {
        // Passing time brings pings, which are not the answer being waited for.
        if (outbox.of(s)[i] != "PING") return outbox.of(s)[i];
      }
      return std::string();
    };
    // Gives up after 120 s of server time and then returns an empty answer.
    while (answered().empty() && now - start < 120'000) {
      if (jobs.empty()) {
        // Time passes only while no check is ready to run, so hashing costs none and waits come
        // out in steps of 100 ms. The PONG keeps a long wait from ending in a ping timeout.
        advance(100);
        game->receive(s, "PONG PING");
      } else {
        finishJobs();
      }
    }
    return {answered(), now - start};
  }

  // Sends a text and lets any password check finish; returns what came back.
  std::vector<std::string> say(SessionId s, const std::string& text) {
    std::size_t before = outbox.of(s).size();
    game->receive(s, text);
    finishJobs();
    auto& all = outbox.of(s);
    return {all.begin() + static_cast<std::ptrdiff_t>(before), all.end()};
  }
  std::string answer(SessionId s, const std::string& text) {
    auto got = say(s, text);
    // Later messages are dropped; an empty string means that nothing came back.
    return got.empty() ? std::string() : got.front();
  }

  void advance(std::int64_t ms) {
    now += ms;
    // The Game takes the absolute time, not the step.
    game->advance(now);
  }

  // Members are destroyed in reverse order: the Game goes before the store and outbox it uses, and
  // the store before the directory that holds its file.
  meridian::testing::TempDir dir;
  store::Store store;
  RecordingOutbox outbox;
  ServerSettings settings;
  std::deque<std::pair<std::function<void()>, std::function<void()>>> jobs;
  std::unique_ptr<Game> game;
  SessionId next = 1;
  std::int64_t now = 0;
};

TEST_F(GameTest, AccountCreationAnswers) {
  SessionId s = connect();
  EXPECT_EQ(answer(s, account("o'neil_%")), "ACCOUNTCREATESUCCESS");
  EXPECT_EQ(answer(s, account("O'NEIL_%")), "ACCOUNTCREATEFAILINUSE");
  SessionId t = connect();
  const std::vector<std::string> invalid = {
      account("a"),                                                // too short
      account("has\tcontrol"),                                     // control character
      account("bob", "not-a-digest"),                              // digest form
      account("bob", "2FD4E1C67A2D28FCED849EE1BB76E7391B93EB12"),  // upper case is not the client's form
      account("bob", kRight, "no-at-sign"),
      account("bob", kRight, "bob@localhost"),
      "ACCOUNTCREATION bob " + std::string(kRight),  // no e-mail
  };
  for (const std::string& text : invalid) EXPECT_EQ(answer(t, text), "ACCOUNTCREATEFAILWTF") << text;
  auto stored = store.findAccount("o'neil_%");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->passwordHash.find(kRight), std::string::npos);
}

TEST_F(GameTest, LoginLeadsToTheCharacterListOrStraightIntoTheGame) {
  SessionId s = connect();
  say(s, account("ann"));
  EXPECT_EQ(answer(s, login("ann", kWrong)), "LFL");
  EXPECT_EQ(answer(s, login("ann", kRight)), "LCL");
  EXPECT_EQ(answer(s, "CHARCREATENEW \n"), "CHARSELECTFAILED");
  // Blanks around the name are trimmed, while those inside it stay.
  auto created = say(s, "CHARCREATENEW \n  Ann of Green Gables ");
  ASSERT_FALSE(created.empty());
  auto l = lines(created[0]);
  ASSERT_EQ(l[0], "CHARSELECTED ");
  EXPECT_EQ(l[1], "Ann of Green Gables");
  auto saved = store.findCharacter(store.findAccount("ann")->id, "Ann of Green Gables");
  ASSERT_TRUE(saved);
  EXPECT_EQ(text::parseInt64(l[2]), saved->uid);
  EXPECT_EQ(text::parseInt64(l[3]), saved->inventoryUid);
  // Items and the inventory follow at once.
  EXPECT_EQ(server::testing::keywordOf(created.back()), "INVENTORYLONG");
  EXPECT_TRUE(game->world().has(s));

  SessionId again = connect();
  // With a character on the account, login skips the list and enters the world at once. The
  // upper-case name finds the same account.
  auto direct = say(again, login("ANN", kRight));
  ASSERT_FALSE(direct.empty());
  auto d = lines(direct[0]);
  EXPECT_EQ(d[0], "LCLWC ");
  EXPECT_EQ(d[1], "Ann of Green Gables");
  EXPECT_EQ(text::parseInt64(d[2]), saved->uid);
  EXPECT_EQ(text::parseInt64(d[3]), saved->inventoryUid);
  // The older session playing the same character is told to leave.
  EXPECT_EQ(outbox.of(s).back(), "LOGOUT");
  EXPECT_TRUE(outbox.closed.count(s));
  EXPECT_FALSE(game->world().has(s));
  EXPECT_TRUE(game->world().has(again));
}

TEST_F(GameTest, ARefusalLooksTheSameForUnknownNamesAndWrongPasswords) {
  SessionId s = connect();
  say(s, account("ann"));
  // Sent with receive() instead of say() so that the check stays queued and can be counted. Both
  // refusals must cost one hashing job and give the same text.
  game->receive(s, login("ann", kWrong));
  EXPECT_EQ(jobs.size(), 1u) << "a wrong password is hashed";
  finishJobs();
  game->receive(s, login("nobody", kRight));
  EXPECT_EQ(jobs.size(), 1u) << "and so is an unknown name";
  finishJobs();
  auto answers = outbox.with(s, "LFL");
  EXPECT_EQ(answers.size(), 2u);
}

TEST_F(GameTest, FailedLoginsSlowThePairMuchAndTheNameLittleAndNeverRefuseTheOwner) {
  // Two failures are free for both limits. From the third on, the pair of name and address waits
  // longer than the name alone, and both delays stop at a limit.
  EXPECT_EQ(Game::nameDelayMs(2), 0);
  EXPECT_EQ(Game::nameDelayMs(3), 500);
  EXPECT_EQ(Game::nameDelayMs(5), 2000);
  EXPECT_EQ(Game::nameDelayMs(50), Game::kLongestNameDelayMs);
  EXPECT_EQ(Game::pairDelayMs(2), 0);
  EXPECT_EQ(Game::pairDelayMs(3), 1000);
  EXPECT_EQ(Game::pairDelayMs(50), Game::kLongestPairDelayMs);

  say(connect("127.0.0.1"), account("ann"));
  // Ten wrong passwords, each from a fresh connection of one other address: free at
  // first, then each waits longer.
  std::vector<std::int64_t> waits;
  // A new connection each time shows that failures are not counted by session. The third attempt
  // has two failures behind it and is free; the fourth has three and waits at least 1000 ms.
  for (int i = 0; i < 10; ++i) {
    auto [answer, waited] = loginWaiting(connect("127.0.0.2"), login("ann", kWrong));
    EXPECT_EQ(answer, "LFL");
    waits.push_back(waited);
  }
  EXPECT_EQ(waits[0], 0);
  EXPECT_EQ(waits[2], 0);
  EXPECT_GE(waits[3], 1000);
  EXPECT_GE(waits[9], Game::kLongestPairDelayMs - 1000);
  // The owner, elsewhere, waits a few seconds at most and is let in.
  auto [answer, waited] = loginWaiting(connect("127.0.0.1"), login("ann", kRight));
  EXPECT_EQ(answer, "LCL");
  EXPECT_LE(waited, Game::kLongestNameDelayMs);
  EXPECT_GT(waited, 0);

  // Attempts under way count: five at once from one address are spaced out too.
  log::Capture capture;
  // A new name and address start from zero. No check finishes in this loop, so the attempts count
  // as 0, 1, 2, 3 and 4 before their own, and the last two are delayed.
  for (int i = 0; i < 5; ++i) game->receive(connect("127.0.0.4"), login("bob", kWrong));
  std::size_t delayed = 0;
  for (const std::string& line : capture.lines()) delayed += line.find("event=login_delayed") != std::string::npos;
  EXPECT_EQ(delayed, 2u) << "three checks start at once, the others wait";
}

TEST_F(GameTest, PasswordChecksTakeTurnsBetweenAddresses) {
  settings.hashThreads = 1;
  remake();
  SessionId owner = connect("127.0.0.1");
  say(owner, account("ann"));
  // Twenty different names keep the delays for repeated failures out of it; what holds these
  // logins back is the single hashing thread.
  for (int i = 0; i < 20; ++i) game->receive(connect("127.0.0.2"), login("flood" + std::to_string(i), kWrong));
  game->receive(owner, login("ann", kRight));
  EXPECT_EQ(jobs.size(), 1u) << "one check at a time on one thread";
  int before = 0;
  while (outbox.with(owner, "LCL").empty()) {
    ASSERT_FALSE(jobs.empty());
    finishOne();
    ++before;
  }
  // In plain order of arrival the owner would come 21st.
  EXPECT_LE(before, 3) << "the flooding address had its turn, then the other";

  // A connection that goes takes its waiting check with it.
  SessionId leaving = connect("127.0.0.3");
  game->receive(leaving, login("ann", kRight));
  // The password is right, so an LCL would come if the check outlived its session.
  game->disconnect(leaving);
  finishJobs();
  EXPECT_TRUE(outbox.with(leaving, "LCL").empty());
}

TEST_F(GameTest, ASessionMustLogInWithinItsTime) {
  settings.loginTimeoutMs = 30'000;
  remake();
  SessionId idle = connect(), player = connect();
  say(player, account("ann"));
  say(player, login("ann", kRight));
  EXPECT_TRUE(outbox.admitted.count(player)) << "a logged-in client may send a player's frames";
  EXPECT_FALSE(outbox.admitted.count(idle));
  for (int i = 0; i < 3; ++i) {  // both answer their pings
    // Three steps make 29,997 ms, and the 3 ms below reach the limit exactly. Steps under ten
    // seconds with answered pings rule out the ping timeout as the cause.
    advance(9'999);
    game->receive(idle, "PONG PING");
    game->receive(player, "PONG PING");
  }
  EXPECT_FALSE(outbox.closed.count(idle));
  advance(3);
  EXPECT_TRUE(outbox.closed.count(idle));
  EXPECT_EQ(outbox.of(idle).back(), "No! no login within 30 s");
  EXPECT_FALSE(outbox.closed.count(player));
}

TEST_F(GameTest, TextsThatAreNotUtf8AreRefusedAsSent) {
  SessionId s = connect();
  EXPECT_EQ(answer(s, account("b\xFFob")), "ACCOUNTCREATEFAILWTF");
  // These bytes are U+FFFD, the replacement character: the bad byte must not have been swapped for
  // it and the account stored under the altered name.
  EXPECT_FALSE(store.findAccount("b\xEF\xBF\xBDob"));
  // C0 AF is an overlong form of the slash, which UTF-8 forbids; ED A0 80 below encodes a
  // surrogate, which it forbids as well.
  EXPECT_EQ(answer(s, login("b\xC0\xAFob", kRight)), "LFL");
  say(s, account("ann"));
  say(s, login("ann", kRight));
  EXPECT_EQ(answer(s, "CHARCREATENEW \nAnn\xED\xA0\x80"), "CHARSELECTFAILED");
  EXPECT_TRUE(store.characters(store.findAccount("ann")->id).empty());
}

TEST_F(GameTest, CharacterNamesAreCheckedAndTheirNumberLimited) {
  SessionId a = connect(), b = connect();
  EXPECT_EQ(answer(a, "CHARCREATENEW \nEarly"), "CHARSELECTFAILED") << "not logged in";
  say(a, account("ann"));
  say(a, login("ann", kRight));
  say(b, account("bob"));
  say(b, login("bob", kRight));
  ASSERT_EQ(lines(answer(a, "CHARCREATENEW \n'; DROP TABLE characters;--"))[0], "CHARSELECTED ");
  // The first one is Ann's character name in another case, so names are unique across accounts and
  // not just within one.
  for (const char* refused : {"CHARCREATENEW \n'; drop table CHARACTERS;--", "CHARCREATENEW \n", "CHARCREATENEW \n   ",
                              "CHARCREATENEW \ntwo\nlines", "CHARCREATENEW \n???", "CHARSELECT\nNobody"}) {
    EXPECT_EQ(answer(b, refused), "CHARSELECTFAILED") << refused;
  }
  EXPECT_EQ(answer(a, "CHARCREATENEW \nSecond"), "CHARSELECTFAILED") << "already in the world";

  // Up to five characters an account; an existing one is chosen by name.
  for (int i = 0; i < 4; ++i) store.createCharacter(store.findAccount("bob")->id, "Bob" + std::to_string(i), {}, 0);
  ASSERT_EQ(lines(answer(b, "CHARSELECT\nBob2"))[1], "Bob2");
  SessionId c = connect();
  say(c, login("bob", kRight));  // straight into the game with the one played last
  store.createCharacter(store.findAccount("bob")->id, "Bob4", {}, 0);
  SessionId d = connect();
  game->receive(d, login("bob", kRight));
  finishJobs();
  EXPECT_EQ(answer(d, "CHARCREATENEW \nBob5"), "CHARSELECTFAILED");
}

TEST_F(GameTest, CommandsWaitInOrderWhileAPasswordIsChecked) {
  SessionId s = connect();
  say(s, account("ann"));
  // The check stays queued, so the three commands after it have to wait. CHARCREATENEW would be
  // refused if it ran before the login was through.
  game->receive(s, login("ann", kRight));
  game->receive(s, "CHARCREATENEW \nAnn");
  game->receive(s, "LOCATION 47.3769 8.5417 0 0 15 1 15 0 1 False");
  game->receive(s, "PONG PING");
  EXPECT_TRUE(outbox.with(s, "CHARSELECTED").empty());
  finishJobs();
  auto order = outbox.keywords(s);
  auto lcl = std::find(order.begin(), order.end(), "LCL");
  auto selected = std::find(order.begin(), order.end(), "CHARSELECTED");
  ASSERT_NE(lcl, order.end());
  ASSERT_NE(selected, order.end());
  EXPECT_LT(lcl, selected);
  EXPECT_TRUE(game->world().player(s)->placed) << "the location report after it was handled too";

  // A client that keeps sending while it waits is cut off.
  SessionId t = connect();
  game->receive(t, login("ann", kRight));
  // Sends one text more than the limit, with the check still unfinished.
  for (std::size_t i = 0; i <= Game::kBacklogLimit; ++i) game->receive(t, "DEBUG spam");
  EXPECT_TRUE(outbox.closed.count(t));
}

// Lines of `event` in the capture, and the counts of those left out that they tell.
std::pair<std::size_t, std::size_t> linesAndLeftOut(const log::Capture& capture, const std::string& event) {
  std::size_t shown = 0, leftOut = 0;
  for (const std::string& line : capture.lines()) {
    if (line.rfind("event=" + event + " ", 0) == 0) {
      ++shown;
      if (auto at = line.find(" left_out="); at != std::string::npos) leftOut += std::stoul(line.substr(at + 10));
    }
    if (line.rfind("event=lines_left_out ", 0) == 0 && line.find(" line=" + event + " ") != std::string::npos) {
      leftOut += std::stoul(line.substr(line.find(" count=") + 7));
    }
  }
  return {shown, leftOut};
}

TEST_F(GameTest, CommandsBeyondTheBucketAreDroppedAndItRefills) {
  log::Capture capture;
  SessionId s = connect();
  const auto burst = static_cast<std::size_t>(Game::kCommandBurst);
  for (std::size_t i = 0; i < burst + 100; ++i) game->receive(s, "CHARSELECT\nNobody");
  EXPECT_EQ(outbox.with(s, "CHARSELECTFAILED").size(), burst) << "answered up to the burst";
  game->receive(s, "PONG PING");           // never held back
  game->receive(s, "DEBUG No Direction");  // nor a client's debug lines, one a frame without a compass
  EXPECT_TRUE(capture.contains({"event=client_debug", "text=\"No Direction\""}));
  advance(1000);
  for (int i = 0; i < 100; ++i) game->receive(s, "CHARSELECT\nNobody");
  EXPECT_EQ(outbox.with(s, "CHARSELECTFAILED").size(), burst + static_cast<std::size_t>(Game::kCommandsPerSecond));
  EXPECT_FALSE(outbox.closed.count(s)) << "too many is not bad";
  // Each second's lines are a few; together they tell every command dropped.
  auto [shown, leftOut] = linesAndLeftOut(capture, "command_dropped");
  EXPECT_LE(shown, 2u * log::SessionLines::kPerSecond);
  game->disconnect(s);
  std::tie(shown, leftOut) = linesAndLeftOut(capture, "command_dropped");
  EXPECT_EQ(shown + leftOut, 100u + 100u - static_cast<std::size_t>(Game::kCommandsPerSecond));
  auto [refusals, refusalsLeftOut] = linesAndLeftOut(capture, "character_refused");
  EXPECT_LE(refusals, 2u * log::SessionLines::kPerSecond);
  EXPECT_EQ(refusals + refusalsLeftOut, burst + static_cast<std::size_t>(Game::kCommandsPerSecond));
}

TEST_F(GameTest, NonsenseIsLoggedAFewTimesASecondAndASustainedStreamClosesTheSession) {
  log::Capture capture;
  // A few bad commands a second, as a faulty client might send, are each logged and borne.
  SessionId slow = connect();
  for (int second = 0; second < 30; ++second) {
    for (int i = 0; i < log::SessionLines::kPerSecond - 1; ++i) game->receive(slow, "LOCATION nonsense");
    advance(1000);
    game->receive(slow, "PONG PING");
  }
  EXPECT_FALSE(outbox.closed.count(slow));
  EXPECT_EQ(linesAndLeftOut(capture, "bad_command"), (std::pair<std::size_t, std::size_t>{30 * 4, 0}));

  // A flood before any login: a few lines, then the session is closed.
  SessionId flood = connect();
  for (int i = 0; i < 10'000 && !outbox.closed.count(flood); ++i) game->receive(flood, "LOCATION nonsense");
  EXPECT_EQ(outbox.closed[flood], "too many bad commands");
  EXPECT_EQ(outbox.of(flood).back(), "No! too many bad commands");
  EXPECT_TRUE(capture.contains({"event=bad_commands", "session=" + std::to_string(flood)}));
  const std::size_t before = 30 * 4;
  auto [shown, leftOut] = linesAndLeftOut(capture, "bad_command");
  EXPECT_EQ(shown, before + log::SessionLines::kPerSecond);
  EXPECT_EQ(shown + leftOut, before + static_cast<std::size_t>(Game::kBadCommandBurst) + 1);

  // The same for positions off the globe from a player in the world.
  SessionId player = connect();
  say(player, account("ann"));
  say(player, login("ann", kRight));
  say(player, "CHARCREATENEW \nAnn");
  for (int i = 0; i < 10'000 && !outbox.closed.count(player); ++i) {
    game->receive(player, "LOCATION 91 8.5417 0 0 15 1 15 0 1 False");
  }
  EXPECT_EQ(outbox.closed[player], "too many bad commands");
  EXPECT_EQ(linesAndLeftOut(capture, "bad_location").first, static_cast<std::size_t>(log::SessionLines::kPerSecond));
}

TEST_F(GameTest, PingsEveryTenSecondsAndClosesASessionThatStopsAnswering) {
  log::Capture capture;
  SessionId lively = connect(), silent = connect();
  // Stops 100 ms short of the first ping. Each round then steps onto a multiple of ten seconds,
  // answers, and goes on to 100 ms before the next.
  advance(9'900);
  EXPECT_TRUE(outbox.with(lively, "PING").empty());
  for (int i = 1; i <= 4; ++i) {
    advance(100);
    EXPECT_EQ(outbox.with(lively, "PING").size(), static_cast<std::size_t>(i));
    game->receive(lively, "PONG PING");
    advance(9'900);
  }
  EXPECT_FALSE(outbox.closed.count(lively));
  EXPECT_TRUE(outbox.closed.count(silent));
  // The silent session is closed when the third ping would be due.
  EXPECT_EQ(outbox.with(silent, "PING").size(), 2u);  // at 10 and 20 seconds, then closed at 30
  EXPECT_TRUE(capture.contains({"event=ping_timeout", "session=" + std::to_string(silent)}));
  EXPECT_EQ(game->sessionCount(), 1u);
}

TEST_F(GameTest, WorldCommandsBeforeTheWorldAreIgnoredAndShutdownSaysLogout) {
  SessionId s = connect(), t = connect();
  say(s, "LOCATION 47.3769 8.5417 0 0 15 1 15 0 1 False");
  say(s, "PLAYERDOATTACK -1 True 0 False False ");
  say(s, "LEVELMEPLEASE  15 10 10 10 ");
  EXPECT_TRUE(outbox.of(s).empty());
  EXPECT_EQ(answer(s, "LOGIN onlyaname"), "LFL") << "a malformed login is still answered";

  say(t, account("ann"));
  say(t, login("ann", kRight));
  say(t, "CHARCREATENEW \nAnn");
  say(t, "LOCATION 47.3769 8.5417 0 0 15 1 15 0 1 False");
  // Read while the session is still in the world, for looking up the saved record after the
  // shutdown.
  auto uid = game->world().player(t)->record.uid;
  game->shutdown();
  EXPECT_EQ(outbox.of(s).back(), "LOGOUT");
  EXPECT_EQ(outbox.of(t).back(), "LOGOUT");
  EXPECT_TRUE(outbox.closed.count(s));
  EXPECT_TRUE(outbox.closed.count(t));
  // Shutdown writes the last reported position to the store.
  EXPECT_EQ(store.character(uid)->latitude, 47.3769);
  game->receive(t, login("ann", kRight));
  // A login would normally queue a check, so an empty queue shows that commands are ignored after
  // shutdown.
  EXPECT_TRUE(jobs.empty());
}

}  // namespace
}  // namespace meridian::server
