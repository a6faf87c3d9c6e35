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

#include "server/protocol/commands.h"
#include "server/server_settings.h"
#include "server/store/store.h"
#include "server/world/outbox.h"
#include "server/world/rate_limiter.h"
#include "server/world/world.h"

namespace meridian::server {

// Runs `work` somewhere else, then `done` on the game's thread.
using BackgroundRunner = std::function<void(std::function<void()> work, std::function<void()> done)>;

class Game {
 public:
  // Limits of the entry flow.
  static constexpr std::size_t kLoginFailuresPerConnection = 5;  // per minute
  static constexpr std::size_t kLoginFailuresPerName = 10;       // per quarter hour
  static constexpr std::size_t kAccountCreationsPerConnection = 5;  // per ten minutes
  static constexpr std::size_t kCharactersPerAccount = 5;
  static constexpr std::size_t kBacklogLimit = 64;  // texts held while a login is checked

  Game(const ServerSettings& settings, store::Store& store, Outbox& outbox, BackgroundRunner runner);

  void connect(SessionId session, std::string_view peer);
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

 private:
  enum class Stage { Connected, LoggedIn, InWorld };
  struct Session {
    SessionId id = 0;
    std::string peer;
    Stage stage = Stage::Connected;
    std::int64_t accountId = 0;
    std::string userName;
    std::int64_t lastPongMs = 0, nextPingMs = 0;
    bool busy = false;  // a login or account creation is being checked
    std::deque<std::string> backlog;
  };

  Session* find(SessionId id);
  void dispatch(Session& s, std::string_view text);
  void drain(SessionId id);
  void closeSession(SessionId id, std::string_view reason);
  std::int64_t unixNow() const;

  // entry.cpp
  void login(Session& s, const protocol::Login& c);
  void finishLogin(SessionId id, bool ok, std::int64_t accountId, const std::string& userName);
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
  RateLimiter connectionFailures_, nameFailures_, accountCreations_;
  std::int64_t unixBase_;  // unix seconds at server time 0
  std::int64_t now_ = 0, nextPruneMs_ = 0;
  bool stopped_ = false;
};

}  // namespace meridian::server
