// Who is told of what: the once-a-second batch of what is in a player's view, the
// monsters it no longer sees, and other characters' events within their share.

#include <algorithm>
#include <utility>
#include <variant>
#include <vector>

#include "server/world/batch_policy.h"
#include "server/world/world.h"

namespace meridian::server {
namespace {

constexpr double kForgetMargin = 25.0;  // metres past the view radius before a monster is dropped from view

}  // namespace

bool World::concerns(const Player& p, std::int64_t uid) const {
  if (uid == p.record.uid || (p.target.uid != 0 && uid == p.target.uid)) return true;
  return std::find(p.chasers.begin(), p.chasers.end(), uid) != p.chasers.end();
}

void World::sendBatch(Player& p) {
  // Every PLAYERSHORT sets the client's distance to its own target from its field 28,
  // whoever it describes; the player's own comes last so that its value stays.
  batch::Limits limits = batch::limitsOf(settings_);
  limits.room -= despawnOutOfView(p, limits.room);

  std::vector<batch::Candidate>& urgent = batchWork_->urgent;
  std::vector<batch::Candidate>& rest = batchWork_->rest;
  urgent.clear();
  rest.clear();
  auto consider = [&](batch::Candidate c) { (concerns(p, c.uid) ? urgent : rest).push_back(c); };
  auto seen = [&](std::int64_t uid) {
    auto it = p.seenCharacters.find(uid);
    return it == p.seenCharacters.end() ? batch::kNever : it->second;
  };
  playerGrid_.within(p.position, settings_.playerViewRadius, [&](const Player& q, double d) {
    if (&q != &p) consider({&q, q.record.uid, d, seen(q.record.uid)});
  });
  walkerGrid_.within(p.position, settings_.playerViewRadius, [&](const SimulatedPlayer& w, double d) {
    consider({&w, w.uid, d, seen(w.uid)});
  });
  monsterGrid_.within(p.position, settings_.viewRadius, [&](Monster& m, double d) {
    auto known = p.knownMonsters.find(m.uid);
    if (!m.alive()) {
      // One last report with no health left; the client then clears it away itself
      // (or keeps its loot-carrying corpse until it is despawned).
      if (known != p.knownMonsters.end() && !known->second.toldDead) {
        urgent.push_back({&m, m.uid, d, known->second.sentMs});
      }
      return;
    }
    consider({&m, m.uid, d, known == p.knownMonsters.end() ? batch::kNever : known->second.sentMs});
  });

  const batch::Choice& choice = batchWork_->choice;
  batch::choose(urgent, rest, limits, now_, batchWork_->choice);
  // Monsters the client knows that were crowded out are despawned at the next batch;
  // players and walkers it keeps (the client has no message to forget a player), and
  // they simply stop being reported.
  for (const batch::Candidate& c : choice.crowdedOut) {
    if (c.isMonster() && p.knownMonsters.count(c.uid)) p.crowdedOut.push_back(c.uid);
  }
  for (const batch::Candidate& c : choice.sent) {
    std::visit([&](auto* what) { outbox_.send(p.session, report(*what)); }, c.what);
    if (Monster* const* m = std::get_if<Monster*>(&c.what)) {
      auto [known, fresh] = p.knownMonsters.try_emplace(c.uid);
      if (fresh) (*m)->knownBy.push_back(p.session);
      known->second.sentMs = now_;
      if (!(*m)->alive()) known->second.toldDead = true;
    } else {
      p.seenCharacters[c.uid] = now_;
    }
  }
  // Players and walkers out of view are forgotten, so that they count as new when
  // they come back.
  std::erase_if(p.seenCharacters, [&](const auto& e) { return now_ - e.second > 2 * settings_.maxUpdateAgeMs; });
  sendOwn(p);
}

int World::despawnOutOfView(Player& p, int room) {
  // Monsters told of that are out of view now, gone, or crowded out of the last
  // batch: the client is told to forget them, so it shows nothing it no longer hears of.
  std::vector<std::int64_t>& despawn = despawnWork_;
  despawn.clear();
  for (const auto& [uid, known] : p.knownMonsters) {
    const Monster* m = monster(uid);
    if (!m || geo::distance(p.position, m->position) > settings_.viewRadius + kForgetMargin) despawn.push_back(uid);
  }
  for (std::int64_t uid : p.crowdedOut) {
    if (p.knownMonsters.count(uid) && std::find(despawn.begin(), despawn.end(), uid) == despawn.end()) {
      despawn.push_back(uid);
    }
  }
  p.crowdedOut.clear();
  std::sort(despawn.begin(), despawn.end());
  int sent = 0;
  for (std::int64_t uid : despawn) {
    if (sent == room) break;
    outbox_.send(p.session, protocol::monsterDespawned(uid));
    p.knownMonsters.erase(uid);
    if (Monster* m = monster(uid)) std::erase(m->knownBy, p.session);
    ++sent;
  }
  return sent;
}

void World::sendToViewers(geo::Point where, const Message& message, std::int64_t aboutUid) {
  playerGrid_.within(where, settings_.viewRadius, [&](Player& p, double) { sendEvent(p, message, aboutUid); });
}

void World::sendEvent(Player& p, const Message& message, std::int64_t aboutUid) {
  if (!concerns(p, aboutUid)) {
    // Other characters' events have a sixth of the client's messages a second.
    if (p.events.total(now_) >= settings_.maxMessagesPerSecond / 6) return;
    p.events.add(now_);
  }
  outbox_.send(p.session, message);
}

}  // namespace meridian::server
