#pragma once
// The server's logic behind the sockets: sessions and their heartbeat, the entry flow
// (accounts, login, characters) and the world. Runs on one thread; the network layer
// feeds it texts and connection events, and it answers through the Outbox. Slow work
// (password hashing) is handed to a background runner, whose completion comes back on
// the same thread, and the session's later commands wait for it in order.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "server/game/rate_limiter.h"
#include "server/game/token_bucket.h"
#include "server/log.h"
#include "server/protocol/commands.h"
#include "server/server_settings.h"
#include "server/store/store.h"
#include "server/world/outbox.h"
#include "server/world/world.h"

namespace meridian::server {

// Runs `work` somewhere else, then `done` on the game's thread.
using BackgroundRunner = std::function<void(std::function<void()> work, std::function<void()> done)>;

class Game {
 public:
  // Limits of the entry flow.
  static constexpr std::size_t kAccountCreationsPerConnection = 5;  // per ten minutes
  static constexpr std::size_t kCharactersPerAccount = 5;
  static constexpr std::size_t kBacklogLimit = 64;  // texts held while a login is checked
  // Failed logins are counted for a quarter hour, per user name and per pair of name
  // and address. Past a few, each attempt waits: on the name alone a little (never
  // more than a few seconds, so that an owner is never kept out), on the pair much
  // more (that is where a guesser sits).
  static constexpr std::int64_t kFailureWindowMs = 15 * 60'000;
  static constexpr std::size_t kFreeFailures = 3;
  static constexpr std::int64_t kLongestNameDelayMs = 4000;
  static constexpr std::int64_t kLongestPairDelayMs = 60'000;
  // Password checks waiting for the pool, over all sessions (each has at most one).
  static constexpr std::size_t kHashQueueLimit = 256;
  // Commands a session may send that make the game work: a burst, then so many a
  // second. The client sends about one LOCATION and one PLAYERTARGETSELECT a second and
  // its taps; what is beyond is dropped unread. PONG and DEBUG cost next to nothing and
  // are not counted (without a position or compass the client sends a DEBUG every frame).
  static constexpr double kCommandBurst = 500;
  static constexpr double kCommandsPerSecond = 50;
  // Bad commands (ones that do not read, positions off the globe) a session may send:
  // a burst, then so many a second; a session that keeps on beyond is closed.
  static constexpr double kBadCommandBurst = 50;
  static constexpr double kBadCommandsPerSecond = 5;

  Game(const ServerSettings& settings, store::Store& store, Outbox& outbox, BackgroundRunner runner);

  // `address` is the peer's IP address, the unit of the limits that span connections.
  void connect(SessionId session, std::string_view peer, std::string_view address);
  void receive(SessionId session, std::string_view text);
  // The connection is gone (the network saw it close).
  void disconnect(SessionId session);
  // Moves server time on: heartbeats and world ticks.
  void advance(std::int64_t nowMs);
  // Sends "LOGOUT" to everyone, ends every session and saves the world.
  void shutdown();

  World& world() { return world_; }
  std::size_t sessionCount() const { return sessions_.size(); }
  std::int64_t now() const { return now_; }
  // The wait before a login attempt, given the failures (and attempts under way) so far.
  static std::int64_t nameDelayMs(std::size_t failures);
  static std::int64_t pairDelayMs(std::size_t failures);

 private:
  enum class Stage { Connected, LoggedIn, InWorld };
  struct Session {
    SessionId id = 0;
    std::string peer, address;
    std::int64_t connectedMs = 0;
    Stage stage = Stage::Connected;
    std::int64_t accountId = 0;
    std::string userName;
    std::int64_t lastPongMs = 0, nextPingMs = 0;
    bool busy = false;  // a login or account creation is being checked
    std::deque<std::string> backlog;
    TokenBucket commands{kCommandBurst, kCommandsPerSecond}, badCommands{kBadCommandBurst, kBadCommandsPerSecond};
  };
  // A login on its way: waiting out its delay, then its password check.
  struct LoginAttempt {
    SessionId session = 0;
    protocol::Login command;
    std::string nameKey, pairKey;
    std::int64_t startMs = 0;
  };
  struct HashJob {
    SessionId session = 0;
    std::function<void()> work, done;
  };

  Session* find(SessionId id);
  void dispatch(Session& s, std::string_view text);
  // Answers a command that cannot be read the way its client waits for, and counts it.
  void refuseCommand(Session& s, std::string_view keyword, std::string_view error);
  // Counts a bad command against the session, which is closed once it has sent too many.
  void badCommand(SessionId id);
  void drain(SessionId id);
  void closeSession(SessionId id, std::string_view reason);
  std::int64_t unixNow() const;

  // entry.cpp
  void login(Session& s, const protocol::Login& c);
  void checkLogin(Session& s, LoginAttempt attempt);
  void startDueLogins();
  void releaseAttempt(const LoginAttempt& a);
  void finishLogin(const LoginAttempt& a, bool ok, std::int64_t accountId, const std::string& userName);
  // Password hashing, fair between addresses: the pool takes jobs from each address
  // in turn. False when the queue is full.
  bool queueHash(const Session& s, std::function<void()> work, std::function<void()> done);
  void runHashes();
  void dropHashes(const Session& s);
  void createAccount(Session& s, const protocol::AccountCreation& c);
  void finishAccount(SessionId id, const std::string& userName, const std::string& email, const std::string& hash);
  void createCharacter(Session& s, const protocol::CharacterCreate& c);
  void selectCharacter(Session& s, const protocol::CharacterSelect& c);
  void enterWorld(Session& s, const store::Character& c, bool viaLogin);

  ServerSettings settings_;
  store::Store& store_;
  Outbox& outbox_;
  BackgroundRunner runner_;
  World world_;
  std::map<SessionId, Session> sessions_;
  log::SessionLines lines_;  // what a client's commands make the game log
  RateLimiter nameFailures_, pairFailures_, accountCreations_;
  std::unordered_map<std::string, std::size_t> pendingNames_, pendingPairs_;  // attempts under way
  std::unordered_map<std::string, std::int64_t> pairLastMs_;                  // when the pair's last attempt started
  std::vector<LoginAttempt> delayed_;
  std::map<std::string, std::deque<HashJob>> hashWaiting_;  // by address
  std::deque<std::string> hashTurns_;                       // addresses with jobs, in turn
  std::size_t hashWaitingCount_ = 0, hashRunning_ = 0;
  std::int64_t unixBase_;  // unix seconds at server time 0
  std::int64_t now_ = 0, nextPruneMs_ = 0;
  bool stopped_ = false;
};

}  // namespace meridian::server
