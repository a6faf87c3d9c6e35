#include "server/game/game.h"

#include <ctime>
#include <variant>

#include "server/log.h"
#include "server/protocol/messages.h"
#include "wire/framing.h"
#include "wire/message_forms.h"

namespace meridian::server {
namespace {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

std::string keyOf(SessionId id) { return std::to_string(id); }

}  // namespace

Game::Game(const ServerSettings& settings, store::Store& store, Outbox& outbox, BackgroundRunner runner)
    : settings_(settings),
      store_(store),
      outbox_(outbox),
      runner_(std::move(runner)),
      world_(store, outbox, settings.world, settings.seed),
      nameFailures_(0, kFailureWindowMs),
      pairFailures_(0, kFailureWindowMs),
      accountCreations_(kAccountCreationsPerConnection, 10 * 60'000),
      unixBase_(static_cast<std::int64_t>(std::time(nullptr))) {
  world_.setUnixTimeBase(unixBase_);
}

Game::Session* Game::find(SessionId id) {
  auto it = sessions_.find(id);
  return it == sessions_.end() ? nullptr : &it->second;
}

std::int64_t Game::unixNow() const { return unixBase_ + now_ / 1000; }

void Game::connect(SessionId session, std::string_view peer, std::string_view address) {
  if (stopped_) return;
  Session s;
  s.id = session;
  s.peer = std::string(peer);
  s.address = std::string(address);
  s.connectedMs = now_;
  s.lastPongMs = now_;
  s.nextPingMs = now_ + settings_.pingIntervalMs;
  sessions_[session] = std::move(s);
}

void Game::receive(SessionId session, std::string_view text) {
  if (stopped_) return;
  Session* s = find(session);
  if (!s) return;
  // The heartbeat answer is never held up behind a pending login.
  const std::string_view keyword = protocol::commandKeyword(text);
  if (keyword == wire::keyword::kPong) {
    s->lastPongMs = now_;
    lines_.debug(now_, session, "pong");
    return;
  }
  if (keyword != wire::keyword::kDebug && !s->commands.take(now_)) {
    lines_.warning(now_, session, "command_dropped", {{"keyword", keyword}});
    return;
  }
  if (s->busy) {
    if (s->backlog.size() >= kBacklogLimit) {
      log::warning("backlog_overflow", {{"session", session}});
      closeSession(session, "too many commands while a login was checked");
      return;
    }
    s->backlog.emplace_back(text);
    return;
  }
  dispatch(*s, text);
}

void Game::refuseCommand(Session& s, std::string_view keyword, std::string_view error) {
  lines_.warning(now_, s.id, "bad_command", {{"keyword", keyword}, {"error", error}});
  // The client waits for an answer to these.
  if (keyword == wire::keyword::kLogin) outbox_.send(s.id, protocol::loginFailed());
  if (keyword == wire::keyword::kAccountCreation) outbox_.send(s.id, protocol::accountInvalid());
  if (keyword == wire::keyword::kCharCreateNew || keyword == wire::keyword::kCharSelect)
    outbox_.send(s.id, protocol::characterSelectFailed());
  badCommand(s.id);
}

void Game::badCommand(SessionId id) {
  Session* s = find(id);
  if (!s || s->badCommands.take(now_)) return;
  log::warning("bad_commands", {{"session", id}, {"peer", s->peer}});
  outbox_.send(id, protocol::refused("too many bad commands"));
  closeSession(id, "too many bad commands");
}

void Game::dispatch(Session& s, std::string_view text) {
  // Refused as sent: bytes that are not UTF-8 would otherwise become U+FFFD in names.
  if (!wire::isValidUtf8(wire::asBytes(text))) {
    std::string keyword = wire::decodeUtf8(wire::asBytes(protocol::commandKeyword(text)));
    refuseCommand(s, keyword, "the text is not UTF-8");
    return;
  }
  protocol::Command command;
  try {
    command = protocol::parseCommand(text);
  } catch (const protocol::CommandError& e) {
    refuseCommand(s, protocol::commandKeyword(text), e.what());
    return;
  }
  const SessionId id = s.id;
  const bool inWorld = s.stage == Stage::InWorld;
  auto inWorldOnly = [&](auto&& apply) {
    if (inWorld) {
      apply();
    } else {
      lines_.debug(now_, id, "not_in_world", {{"keyword", protocol::commandKeyword(text)}});
    }
  };
  bool bad = false;
  try {
    std::visit(Overloaded{
                   [&](const protocol::Login& c) { login(s, c); },
                   [&](const protocol::AccountCreation& c) { createAccount(s, c); },
                   [&](const protocol::CharacterCreate& c) { createCharacter(s, c); },
                   [&](const protocol::CharacterSelect& c) { selectCharacter(s, c); },
                   [&](const protocol::TargetSelect& c) { inWorldOnly([&] { world_.selectTarget(id, c); }); },
                   [&](const protocol::Location& c) { inWorldOnly([&] { bad = !world_.location(id, c); }); },
                   [&](const protocol::Attack& c) { inWorldOnly([&] { world_.attack(id, c); }); },
                   [&](const protocol::LevelUp& c) { inWorldOnly([&] { world_.levelUp(id, c); }); },
                   [&](const protocol::Pong&) {},
                   [&](const protocol::Debug& c) {
                     lines_.debug(now_, id, "client_debug", {{"text", c.text}});
                   },
                   [&](const protocol::Unknown& c) {
                     lines_.debug(now_, id, "unknown_command", {{"keyword", c.keyword}});
                   },
               },
               command);
  } catch (const store::StoreError& e) {
    log::error("store_failed", {{"session", id}, {"what", e.what()}});
  }
  if (bad) badCommand(id);
}

void Game::drain(SessionId id) {
  while (Session* s = find(id)) {
    if (s->busy || s->backlog.empty()) return;
    std::string text = std::move(s->backlog.front());
    s->backlog.pop_front();
    dispatch(*s, text);
  }
}

void Game::disconnect(SessionId session) {
  auto it = sessions_.find(session);
  if (it == sessions_.end()) return;
  if (it->second.stage == Stage::InWorld) world_.leave(session);
  accountCreations_.clear(keyOf(session));
  lines_.forget(session);
  const Session gone = std::move(it->second);
  sessions_.erase(it);
  // Its password checks not yet started, and its delayed logins, are let go.
  dropHashes(gone);
  std::vector<LoginAttempt> dropped;
  std::erase_if(delayed_, [&](LoginAttempt& a) {
    if (a.session != session) return false;
    dropped.push_back(std::move(a));
    return true;
  });
  for (const LoginAttempt& a : dropped) releaseAttempt(a);
}

void Game::closeSession(SessionId id, std::string_view reason) {
  if (!find(id)) return;
  disconnect(id);
  outbox_.close(id, reason);
}

void Game::advance(std::int64_t nowMs) {
  if (stopped_ || nowMs < now_) return;
  now_ = nowMs;
  std::vector<SessionId> silent;
  for (auto& [id, s] : sessions_) {
    if (now_ < s.nextPingMs) continue;
    if (now_ - s.lastPongMs >= settings_.pingTimeoutMs) {
      silent.push_back(id);
      continue;
    }
    outbox_.send(id, protocol::ping());
    s.nextPingMs = now_ + settings_.pingIntervalMs;
  }
  for (SessionId id : silent) {
    log::warning("ping_timeout", {{"session", id}, {"silent_ms", now_ - sessions_[id].lastPongMs}});
    closeSession(id, "no answer to PING");
  }
  // A connection that holds a place without logging in is let go.
  std::vector<SessionId> late;
  for (const auto& [id, s] : sessions_) {
    if (s.stage == Stage::Connected && now_ - s.connectedMs >= settings_.loginTimeoutMs) late.push_back(id);
  }
  for (SessionId id : late) {
    log::info("login_timeout", {{"session", id}, {"peer", sessions_[id].peer}});
    outbox_.send(id, protocol::refused("no login within " + std::to_string(settings_.loginTimeoutMs / 1000) + " s"));
    closeSession(id, "no login in time");
  }
  startDueLogins();
  world_.advance(now_);
  if (now_ >= nextPruneMs_) {
    nameFailures_.prune(now_);
    pairFailures_.prune(now_);
    accountCreations_.prune(now_);
    std::erase_if(pairLastMs_, [&](const auto& e) { return e.second + kLongestPairDelayMs <= now_; });
    nextPruneMs_ = now_ + 60'000;
  }
}

void Game::shutdown() {
  if (stopped_) return;
  std::vector<SessionId> ids;
  for (const auto& [id, s] : sessions_) ids.push_back(id);
  for (SessionId id : ids) {
    outbox_.send(id, protocol::logout());
    closeSession(id, "server shutting down");
  }
  world_.saveAll();
  stopped_ = true;
}

}  // namespace meridian::server
