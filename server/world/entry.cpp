// The way in: accounts, login and characters.

#include <memory>

#include "server/log.h"
#include "server/protocol/messages.h"
#include "server/store/password_hash.h"
#include "server/world/game.h"
#include "server/world/names.h"

namespace meridian::server {
namespace {

std::vector<store::NewItem> startingItems() {
  return {{"Traveller's Bread", "Consumable", 3, false}, {"Rusty Sword", "Weapon", 1, true}};
}

}  // namespace

void Game::login(Session& s, const protocol::Login& c) {
  if (s.stage != Stage::Connected) {
    log::info("login_ignored", {{"session", s.id}, {"reason", "already_logged_in"}});
    return;
  }
  const std::string nameKey = names::foldCase(c.userName);
  if (connectionFailures_.blocked(std::to_string(s.id), now_) || nameFailures_.blocked(nameKey, now_)) {
    // Answered like any refusal, known name or not.
    log::warning("login_throttled", {{"session", s.id}, {"user", c.userName}});
    outbox_.send(s.id, protocol::loginFailed());
    return;
  }
  std::optional<store::Account> account;
  if (names::validUserName(c.userName) && store::isDigest(c.digest)) account = store_.findAccount(c.userName);

  // An unknown name costs the same hashing work as a wrong password.
  auto verdict = std::make_shared<bool>(false);
  std::string stored = account ? account->passwordHash : std::string();
  std::int64_t accountId = account ? account->id : 0;
  std::string userName = account ? account->userName : c.userName;
  s.busy = true;
  runner_([verdict, stored, digest = c.digest, iterations = settings_.passwordIterations] {
            *verdict = stored.empty() ? store::verifyNothing(digest, iterations) : store::verifyPassword(digest, stored);
          },
          [this, id = s.id, verdict, accountId, userName] { finishLogin(id, *verdict, accountId, userName); });
}

void Game::finishLogin(SessionId id, bool ok, std::int64_t accountId, const std::string& userName) {
  Session* s = find(id);
  if (!s) return;
  s->busy = false;
  try {
    if (ok) {
      s->stage = Stage::LoggedIn;
      s->accountId = accountId;
      s->userName = userName;
      nameFailures_.clear(names::foldCase(userName));
      log::info("login_ok", {{"session", id}, {"user", userName}});
      std::vector<store::Character> characters = store_.characters(accountId);
      if (characters.empty()) {
        outbox_.send(id, protocol::characterList());
      } else {
        enterWorld(*s, characters.front(), true);
      }
    } else {
      connectionFailures_.record(std::to_string(id), now_);
      nameFailures_.record(names::foldCase(userName), now_);
      log::info("login_failed", {{"session", id}, {"user", userName}});
      outbox_.send(id, protocol::loginFailed());
    }
  } catch (const store::StoreError& e) {
    log::error("store_failed", {{"session", id}, {"what", e.what()}});
    if (s->stage == Stage::Connected) outbox_.send(id, protocol::loginFailed());
  }
  drain(id);
}

void Game::createAccount(Session& s, const protocol::AccountCreation& c) {
  auto refuse = [&](const char* reason) {
    log::info("account_refused", {{"session", s.id}, {"user", c.userName}, {"reason", reason}});
    outbox_.send(s.id, protocol::accountInvalid());
  };
  if (s.stage != Stage::Connected) return refuse("already_logged_in");
  const std::string key = std::to_string(s.id);
  if (accountCreations_.blocked(key, now_)) return refuse("too_many_attempts");
  accountCreations_.record(key, now_);
  if (!names::validUserName(c.userName)) return refuse("user_name");
  if (!store::isDigest(c.digest)) return refuse("digest");
  if (!names::validEmail(c.email)) return refuse("email");
  if (store_.findAccount(c.userName)) {
    log::info("account_refused", {{"session", s.id}, {"user", c.userName}, {"reason", "name_in_use"}});
    outbox_.send(s.id, protocol::accountNameInUse());
    return;
  }
  auto hash = std::make_shared<std::string>();
  s.busy = true;
  runner_([hash, digest = c.digest, iterations = settings_.passwordIterations] {
            *hash = store::hashPassword(digest, iterations);
          },
          [this, id = s.id, user = c.userName, email = c.email, hash] { finishAccount(id, user, email, *hash); });
}

// When the session has ended meanwhile, no account is made. A new account does not log the session
// in; its stage stays Connected and the client still has to send a login.
void Game::finishAccount(SessionId id, const std::string& userName, const std::string& email, const std::string& hash) {
  Session* s = find(id);
  if (!s) return;
  s->busy = false;
  try {
    // The shared string starts empty and is filled only by the hashing work, so empty here means
    // that no hash was made.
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
    log::info("character_refused", {{"session", s.id}, {"name", c.name}, {"reason", reason}});
    outbox_.send(s.id, protocol::characterSelectFailed());
  };
  if (s.stage != Stage::LoggedIn) return refuse(s.stage == Stage::InWorld ? "already_in_the_world" : "not_logged_in");
  std::optional<std::string> name = names::characterName(c.name);
  if (!name) return refuse("unfit_name");
  if (store_.characters(s.accountId).size() >= kCharactersPerAccount) return refuse("too_many_characters");
  // Stores the name as characterName returned it, not as typed; selectCharacter puts its input
  // through the same function, so the two agree. The store itself reports a taken name, which
  // needs no separate check beforehand.
  std::optional<store::Character> created = store_.createCharacter(s.accountId, *name, startingItems(), unixNow());
  if (!created) return refuse("name_taken");
  log::info("character_created", {{"session", s.id}, {"character", created->uid}, {"name", created->name}});
  enterWorld(s, *created, false);
}

void Game::selectCharacter(Session& s, const protocol::CharacterSelect& c) {
  auto refuse = [&](const char* reason) {
    log::info("character_refused", {{"session", s.id}, {"name", c.name}, {"reason", reason}});
    outbox_.send(s.id, protocol::characterSelectFailed());
  };
  if (s.stage != Stage::LoggedIn) return refuse(s.stage == Stage::InWorld ? "already_in_the_world" : "not_logged_in");
  std::optional<std::string> name = names::characterName(c.name);
  // Searches only this account, so a character of another account is answered just like one that
  // does not exist.
  std::optional<store::Character> found = name ? store_.findCharacter(s.accountId, *name) : std::nullopt;
  if (!found) return refuse("no_such_character");
  enterWorld(s, *found, false);
}

void Game::enterWorld(Session& s, const store::Character& c, bool viaLogin) {
  // One character, one session: an older session playing it is ended (and saves it).
  if (auto other = world_.sessionOf(c.uid); other && *other != s.id) {
    // Sent before closeSession, while the older session can still be addressed.
    outbox_.send(*other, protocol::logout());
    log::info("session_replaced", {{"session", *other}, {"by", s.id}});
    closeSession(*other, "the character logged in elsewhere");
  }
  // Read again after the older session was closed, because closing saves the character and c may
  // hold values from before that. If it is not found, c is used as it is.
  store::Character fresh = store_.character(c.uid).value_or(c);
  // After a login this message is also the answer to the login itself; a created or selected
  // character gets the selection answer. It goes out before world_.enter, so the client knows its
  // character and inventory ids first.
  outbox_.send(s.id, viaLogin ? protocol::loginWithCharacter(fresh.name, fresh.uid, fresh.inventoryUid)
                              : protocol::characterSelected(fresh.name, fresh.uid, fresh.inventoryUid));
  s.stage = Stage::InWorld;
  world_.enter(s.id, fresh);
}

}  // namespace meridian::server
