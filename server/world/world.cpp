// The world's own round: its lookups, where things stand in the grids, who chases
// whom, and the ticks that move everything on.

#include "server/world/world.h"

#include <algorithm>
#include <vector>

#include "server/world/batch_policy.h"

namespace meridian::server {

World::World(store::Store& store, Outbox& outbox, const WorldSettings& settings, std::uint64_t seed)
    : store_(store),
      outbox_(outbox),
      settings_(settings),
      rng_(seed),
      playerGrid_(settings.viewRadius),
      monsterGrid_(settings.viewRadius),
      walkerGrid_(settings.viewRadius),
      batchWork_(std::make_unique<batch::Work>()) {}

World::~World() = default;

std::optional<SessionId> World::sessionOf(std::int64_t characterUid) const {
  auto it = byCharacter_.find(characterUid);
  if (it == byCharacter_.end()) return std::nullopt;
  return it->second;
}

// The grid finds an entry by its old position, so p.position is overwritten last. Whether to
// insert or move hangs on p.placed, which the caller sets only after the first call; set earlier,
// it would ask the grid to move a player it does not hold.
void World::movePlayer(Player& p, geo::Point to) {
  if (p.placed) {
    playerGrid_.move(&p, p.position, to);
  } else {
    playerGrid_.insert(&p, to);
  }
  p.position = to;
}

void World::moveMonster(Monster& m, geo::Point to) {
  monsterGrid_.move(&m, m.position, to);
  m.position = to;
}

// Undoes both ends of the link between monster and player: the player's chasers list and the
// monster's targetSession. The monster's state is left to the caller, since a corpse and a living
// monster need different ones.
void World::stopChase(Monster& m) {
  if (Player* p = player(m.targetSession)) std::erase(p->chasers, m.uid);
  m.targetSession = 0;
}

void World::sendChasersHome(Player& p) {
  // A copy: stopping a chase takes the monster off the list.
  for (std::int64_t uid : std::vector<std::int64_t>(p.chasers)) {
    if (Monster* m = monster(uid)) {
      stopChase(*m);
      // A corpse keeps its Dead state; with Return it would count as alive again.
      if (m->alive()) m->state = MonsterState::Return;
    }
  }
}

const World::Player* World::player(SessionId session) const {
  auto it = players_.find(session);
  return it == players_.end() ? nullptr : &it->second;
}

World::Player* World::player(SessionId session) {
  auto it = players_.find(session);
  return it == players_.end() ? nullptr : &it->second;
}

const World::Monster* World::monster(std::int64_t uid) const {
  auto it = monsters_.find(uid);
  return it == monsters_.end() ? nullptr : &it->second;
}

World::Monster* World::monster(std::int64_t uid) {
  auto it = monsters_.find(uid);
  return it == monsters_.end() ? nullptr : &it->second;
}

// Runs as many whole ticks as fit. With tickMs at 100, a call with 250 runs the ticks of 100 and
// 200, and the remaining 50 ms count towards the next call. A late call catches up tick by tick,
// and an earlier time than before does nothing. tickMs must be above 0 or the loop would not end.
void World::advance(std::int64_t nowMs) {
  while (nextTickMs_ + settings_.tickMs <= nowMs) {
    nextTickMs_ += settings_.tickMs;
    now_ = nextTickMs_;
    tick();
  }
}

void World::tick() {
  const double dt = static_cast<double>(now_ - lastTickMs_) / 1000.0;
  lastTickMs_ = now_;
  for (auto& [id, p] : players_) updatePlayer(p, dt);

  // forgetMonster erases from monsters_, which would break the loop over it, so the uids are
  // gathered first. A corpse stays 10 seconds, or 20 while it carries loot.
  std::vector<std::int64_t> gone;
  for (auto& [uid, m] : monsters_) {
    updateMonster(m, dt);
    if (!m.alive() && now_ >= m.diedMs + (m.loot.empty() ? 10000 : 20000)) gone.push_back(uid);
  }
  for (std::int64_t uid : gone) forgetMonster(uid);
  updateSimulatedPlayers(dt);

  if (now_ >= nextPopulateMs_) {
    populateMonsters();
    populateSimulatedPlayers();
    nextPopulateMs_ = now_ + 1000;
  }

  // A cached report does not notice later changes to what it describes, so the cache is emptied
  // after all updates and before the first report of this tick.
  reports_.clear();
  for (auto& [id, p] : players_) {
    if (!p.placed) continue;
    // A batch ends with the player's own report and clears ownDirty, so a changed player needs the
    // separate report only in ticks without a batch.
    if (now_ >= p.nextBatchMs) {
      sendBatch(p);
      // Never two batches within one interval, or the budget of a second would not hold.
      p.nextBatchMs = std::max(p.nextBatchMs, now_) + settings_.updateIntervalMs;
    } else if (p.ownDirty) {
      sendOwn(p);
    }
  }
  reports_.clear();  // what they describe moves on
  saveDuePositions();
}

// Removes a monster everywhere: from the player it chases, from the clients that know it, from the
// grid and at last from the map. The map entry goes last because m points into it and the earlier
// steps read it. An unknown uid is ignored.
void World::forgetMonster(std::int64_t uid) {
  Monster* m = monster(uid);
  if (!m) return;
  stopChase(*m);
  const Message gone = makeMessage(protocol::monsterDespawned(uid));
  for (SessionId session : m->knownBy) {
    Player* p = player(session);
    if (!p) continue;
    p->knownMonsters.erase(uid);
    outbox_.send(session, gone);
    if (p->target.isMonster && p->target.uid == uid) p->target = {};
  }
  monsterGrid_.erase(m, m->position);
  monsters_.erase(uid);
}

}  // namespace meridian::server
