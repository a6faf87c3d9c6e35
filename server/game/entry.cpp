// The way in: accounts, login and characters.

#include <algorithm>
#include <memory>

#include "server/game/game.h"
#include "server/log.h"
#include "server/protocol/messages.h"
#include "server/store/names.h"
#include "server/store/password_hash.h"

namespace meridian::server {
namespace {

std::vector<store::NewItem> startingItems() {
  return {{"Traveller's Bread", "Consumable", 3, false}, {"Rusty Sword", "Weapon", 1, true}};
}

// Nothing for the first few failures, then firstMs doubling with each one, up to longestMs.
std::int64_t growingDelayMs(std::size_t failures, std::int64_t firstMs, std::int64_t longestMs) {
  if (failures < Game::kFreeFailures) return 0;
  return std::min<std::int64_t>(longestMs, firstMs << std::min<std::size_t>(failures - Game::kFreeFailures, 8));
}

}  // namespace

std::int64_t Game::nameDelayMs(std::size_t failures) { return growingDelayMs(failures, 500, kLongestNameDelayMs); }

std::int64_t Game::pairDelayMs(std::size_t failures) { return growingDelayMs(failures, 1000, kLongestPairDelayMs); }

void Game::login(Session& s, const protocol::Login& c) {
  if (s.stage != Stage::Connected) {
    lines_.info(now_, s.id, "login_ignored", {{"reason", "already_logged_in"}});
    return;
  }
  LoginAttempt a;
  a.session = s.id;
  a.command = c;
  a.nameKey = names::foldCase(c.userName);
  a.pairKey = a.nameKey + '\n' + s.address;
  // Attempts still under way count as failures here, so that many at once from one
  // place are spaced out like many one after the other.
  const std::size_t onName = nameFailures_.count(a.nameKey, now_) + pendingNames_[a.nameKey];
  const std::size_t onPair = pairFailures_.count(a.pairKey, now_) + pendingPairs_[a.pairKey];
  std::int64_t& pairLast = pairLastMs_[a.pairKey];
  a.startMs = std::max(now_ + nameDelayMs(onName), pairLast + pairDelayMs(onPair));
  pairLast = a.startMs;
  ++pendingNames_[a.nameKey];
  ++pendingPairs_[a.pairKey];
  s.busy = true;
  if (a.startMs > now_) {
    log::info("login_delayed", {{"session", s.id}, {"user", c.userName}, {"ms", a.startMs - now_}});
    delayed_.push_back(std::move(a));
    return;
  }
  checkLogin(s, std::move(a));
}

void Game::startDueLogins() {
  std::vector<LoginAttempt> due;
  std::erase_if(delayed_, [&](LoginAttempt& a) {
    if (a.startMs > now_) return false;
    due.push_back(std::move(a));
    return true;
  });
  for (LoginAttempt& a : due) {
    if (Session* s = find(a.session)) {
      checkLogin(*s, std::move(a));
    } else {
      releaseAttempt(a);
    }
  }
}

void Game::releaseAttempt(const LoginAttempt& a) {
  auto release = [](std::unordered_map<std::string, std::size_t>& pending, const std::string& key) {
    auto it = pending.find(key);
    if (it != pending.end() && --it->second == 0) pending.erase(it);
  };
  release(pendingNames_, a.nameKey);
  release(pendingPairs_, a.pairKey);
}

void Game::checkLogin(Session& s, LoginAttempt attempt) {
  auto a = std::make_shared<const LoginAttempt>(std::move(attempt));
  const protocol::Login& c = a->command;
  std::optional<store::Account> account;
  try {
    if (names::validUserName(c.userName) && store::isDigest(c.digest)) account = store_.findAccount(c.userName);
  } catch (const store::StoreError& e) {
    log::error("store_failed", {{"session", s.id}, {"what", e.what()}});
  }
  // An unknown name costs the same hashing work as a wrong password.
  auto verdict = std::make_shared<bool>(false);
  std::string stored = account ? account->passwordHash : std::string();
  std::int64_t accountId = account ? account->id : 0;
  std::string userName = account ? account->userName : c.userName;
  bool queued = queueHash(
      s,
      [verdict, stored, digest = c.digest, iterations = settings_.passwordIterations] {
        *verdict = stored.empty() ? store::verifyNothing(digest, iterations) : store::verifyPassword(digest, stored);
      },
      [this, a, verdict, accountId, userName] { finishLogin(*a, *verdict, accountId, userName); });
  if (!queued) {
    // Too many checks waiting: answered like any refusal, and not counted as a failure.
    log::warning("login_refused", {{"session", s.id}, {"user", c.userName}, {"reason", "busy"}});
    releaseAttempt(*a);
    s.busy = false;
    outbox_.send(s.id, protocol::loginFailed());
    drain(s.id);
  }
}

void Game::finishLogin(const LoginAttempt& a, bool ok, std::int64_t accountId, const std::string& userName) {
  releaseAttempt(a);
  const SessionId id = a.session;
  Session* s = find(id);
  if (!s) return;
  s->busy = false;
  try {
    if (ok) {
      s->stage = Stage::LoggedIn;
      s->accountId = accountId;
      s->userName = userName;
      pairFailures_.clear(a.pairKey);
      outbox_.admit(id);
      log::info("login_ok", {{"session", id}, {"user", userName}});
      std::vector<store::Character> characters = store_.characters(accountId);
      if (characters.empty()) {
        outbox_.send(id, protocol::characterList());
      } else {
        enterWorld(*s, characters.front(), true);
      }
    } else {
      nameFailures_.record(a.nameKey, now_);
      pairFailures_.record(a.pairKey, now_);
      log::info("login_failed", {{"session", id}, {"user", userName}});
      outbox_.send(id, protocol::loginFailed());
    }
  } catch (const store::StoreError& e) {
    log::error("store_failed", {{"session", id}, {"what", e.what()}});
    if (s->stage == Stage::Connected) outbox_.send(id, protocol::loginFailed());
  }
  drain(id);
}

bool Game::queueHash(const Session& s, std::function<void()> work, std::function<void()> done) {
  if (hashWaitingCount_ >= kHashQueueLimit) return false;
  std::deque<HashJob>& jobs = hashWaiting_[s.address];
  if (jobs.empty()) hashTurns_.push_back(s.address);
  jobs.push_back({s.id, std::move(work), std::move(done)});
  ++hashWaitingCount_;
  runHashes();
  return true;
}

void Game::runHashes() {
  const auto threads = static_cast<std::size_t>(std::max(1, settings_.hashThreads));
  while (!stopped_ && hashRunning_ < threads && !hashTurns_.empty()) {
    std::string address = std::move(hashTurns_.front());
    hashTurns_.pop_front();
    auto it = hashWaiting_.find(address);
    HashJob job = std::move(it->second.front());
    it->second.pop_front();
    --hashWaitingCount_;
    if (it->second.empty()) {
      hashWaiting_.erase(it);
    } else {
      hashTurns_.push_back(std::move(address));  // the others go first
    }
    ++hashRunning_;
    runner_(std::move(job.work), [this, done = std::move(job.done)] {
      --hashRunning_;
      done();
      runHashes();
    });
  }
}

void Game::dropHashes(const Session& s) {
  auto it = hashWaiting_.find(s.address);
  if (it == hashWaiting_.end()) return;
  std::vector<std::function<void()>> dropped;
  std::erase_if(it->second, [&](HashJob& job) {
    if (job.session != s.id) return false;
    dropped.push_back(std::move(job.done));
    return true;
  });
  hashWaitingCount_ -= dropped.size();
  if (it->second.empty()) {
    hashWaiting_.erase(it);
    std::erase(hashTurns_, s.address);
  }
  // Their answers find no session; what they held is given back.
  for (auto& done : dropped) done();
}

void Game::createAccount(Session& s, const protocol::AccountCreation& c) {
  auto refuse = [&](const char* reason) {
    lines_.info(now_, s.id, "account_refused", {{"user", c.userName}, {"reason", reason}});
    outbox_.send(s.id, protocol::accountInvalid());
  };
  if (s.stage != Stage::Connected) return refuse("already_logged_in");
  const std::string key = std::to_string(s.id);
  if (accountCreations_.blocked(key, now_)) return refuse("too_many_attempts");
  accountCreations_.record(key, now_);
  if (!names::validUserName(c.userName)) return refuse("user_name");
  if (!store::isDigest(c.digest)) return refuse("digest");
  if (!names::validEmail(c.email)) return refuse("email");
  if (store_.accountNameTaken(c.userName)) {
    lines_.info(now_, s.id, "account_refused", {{"user", c.userName}, {"reason", "name_in_use"}});
    outbox_.send(s.id, protocol::accountNameInUse());
    return;
  }
  auto hash = std::make_shared<std::string>();
  s.busy = true;
  bool queued = queueHash(
      s,
      [hash, digest = c.digest, iterations = settings_.passwordIterations] {
        *hash = store::hashPassword(digest, iterations);
      },
      [this, id = s.id, user = c.userName, email = c.email, hash] { finishAccount(id, user, email, *hash); });
  if (!queued) {
    s.busy = false;
    refuse("busy");
  }
}

void Game::finishAccount(SessionId id, const std::string& userName, const std::string& email, const std::string& hash) {
  Session* s = find(id);
  if (!s) return;
  s->busy = false;
  try {
    if (hash.empty()) {
      log::error("account_refused", {{"session", id}, {"user", userName}, {"reason", "hashing_failed"}});
      outbox_.send(id, protocol::accountInvalid());
    } else if (store_.createAccount(userName, email, hash)) {
      log::info("account_created", {{"session", id}, {"user", userName}});
      outbox_.send(id, protocol::accountCreated());
    } else {
      // Taken while the hash was being made.
      log::info("account_refused", {{"session", id}, {"user", userName}, {"reason", "name_in_use"}});
      outbox_.send(id, protocol::accountNameInUse());
    }
  } catch (const store::StoreError& e) {
    log::error("store_failed", {{"session", id}, {"what", e.what()}});
    outbox_.send(id, protocol::accountInvalid());
  }
  drain(id);
}

void Game::createCharacter(Session& s, const protocol::CharacterCreate& c) {
  auto refuse = [&](const char* reason) {
    lines_.info(now_, s.id, "character_refused", {{"name", c.name}, {"reason", reason}});
    outbox_.send(s.id, protocol::characterSelectFailed());
  };
  if (s.stage != Stage::LoggedIn) return refuse(s.stage == Stage::InWorld ? "already_in_the_world" : "not_logged_in");
  std::optional<std::string> name = names::characterName(c.name);
  if (!name) return refuse("unfit_name");
  if (store_.characters(s.accountId).size() >= kCharactersPerAccount) return refuse("too_many_characters");
  std::optional<store::Character> created = store_.createCharacter(s.accountId, *name, startingItems(), unixNow());
  if (!created) return refuse("name_taken");
  log::info("character_created", {{"session", s.id}, {"character", created->uid}, {"name", created->name}});
  enterWorld(s, *created, false);
}

void Game::selectCharacter(Session& s, const protocol::CharacterSelect& c) {
  auto refuse = [&](const char* reason) {
    lines_.info(now_, s.id, "character_refused", {{"name", c.name}, {"reason", reason}});
    outbox_.send(s.id, protocol::characterSelectFailed());
  };
  if (s.stage != Stage::LoggedIn) return refuse(s.stage == Stage::InWorld ? "already_in_the_world" : "not_logged_in");
  std::optional<std::string> name = names::characterName(c.name);
  std::optional<store::Character> found = name ? store_.findCharacter(s.accountId, *name) : std::nullopt;
  if (!found) return refuse("no_such_character");
  enterWorld(s, *found, false);
}

void Game::enterWorld(Session& s, const store::Character& c, bool viaLogin) {
  // One character, one session: an older session playing it is ended (and saves it).
  if (auto other = world_.sessionOf(c.uid); other && *other != s.id) {
    outbox_.send(*other, protocol::logout());
    log::info("session_replaced", {{"session", *other}, {"by", s.id}});
    closeSession(*other, "the character logged in elsewhere");
  }
  store::Character fresh = store_.character(c.uid).value_or(c);
  outbox_.send(s.id, viaLogin ? protocol::loginWithCharacter(fresh.name, fresh.uid, fresh.inventoryUid)
                              : protocol::characterSelected(fresh.name, fresh.uid, fresh.inventoryUid));
  s.stage = Stage::InWorld;
  world_.enter(s.id, fresh);
}

}  // namespace meridian::server
