#include "server/world/world.h"

#include <algorithm>
#include <cmath>

#include "server/log.h"
#include "server/world/quests.h"

namespace meridian::server {
namespace {

constexpr double kForgetMargin = 25.0;  // metres past the view radius before a monster is dropped from view
constexpr float kNoTargetDistance = 1000.0f;

float normaliseHeading(double h) {
  if (!std::isfinite(h)) return 0;
  h = std::fmod(h, 360.0);
  if (h < 0) h += 360.0;
  return static_cast<float>(h);
}

}  // namespace

const char* stateName(World::MonsterState s) {
  switch (s) {
    case World::MonsterState::Idle: return "idle";
    case World::MonsterState::Wander: return "wander";
    case World::MonsterState::Chase: return "chase";
    case World::MonsterState::Return: return "return";
    case World::MonsterState::Dead: return "dead";
  }
  return "idle";
}

World::World(store::Store& store, Outbox& outbox, const WorldSettings& settings, std::uint64_t seed)
    : store_(store), outbox_(outbox), settings_(settings), rng_(seed) {}

std::optional<SessionId> World::sessionOf(std::int64_t characterUid) const {
  for (const auto& [id, p] : players_) {
    if (p.record.uid == characterUid) return id;
  }
  return std::nullopt;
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

void World::enter(SessionId session, const store::Character& character) {
  Player p;
  p.session = session;
  p.record = character;
  p.attributes = {character.strength, character.agility, character.mind, character.vitality};
  const int level = character.level;
  const float top = rules::maxHp(p.attributes, level);
  // A character that left while defeated stands up again.
  p.hp = character.hp && *character.hp > 0 ? std::min(static_cast<float>(*character.hp), top) : top;
  p.mp = rules::maxMp(p.attributes, level);
  p.sp = rules::maxSp(p.attributes, level);
  if (character.latitude && character.longitude) p.position = {*character.latitude, *character.longitude};
  p.lastSaveMs = now_;
  try {
    p.quests = store_.openQuests(character.uid);
  } catch (const store::StoreError& e) {
    log::error("store_failed", {{"session", session}, {"what", e.what()}});
  }
  Player& in = players_[session] = std::move(p);
  log::info("world_enter", {{"session", session}, {"character", in.record.uid}, {"name", in.record.name}});
  try {
    sendInventory(in, store_.items(in.record.inventoryUid));
  } catch (const store::StoreError& e) {
    log::error("store_failed", {{"session", session}, {"what", e.what()}});
  }
}

void World::leave(SessionId session) {
  auto it = players_.find(session);
  if (it == players_.end()) return;
  save(it->second);
  for (auto& [uid, m] : monsters_) {
    if (m.targetSession == session && m.alive()) {
      m.targetSession = 0;
      m.state = MonsterState::Return;
    }
    if (m.burnSource == session) m.burnSource = 0;
  }
  log::info("world_leave", {{"session", session}, {"character", it->second.record.uid}});
  players_.erase(it);
}

void World::location(SessionId session, const protocol::Location& l) {
  Player* p = player(session);
  if (!p) return;
  geo::Point at{l.latitude, l.longitude};
  if (!geo::valid(at)) {
    log::warning("bad_location", {{"session", session}, {"latitude", l.latitude}, {"longitude", l.longitude}});
    return;
  }
  p->position = at;
  p->heading = normaliseHeading(l.heading);
  if (l.colorInt >= 1 && l.colorInt <= 4) p->record.colorInt = l.colorInt;
  if (!p->placed) {
    p->placed = true;
    p->origin = at;
    placeFirstTime(*p);
  } else if (l.originReset) {
    // The client moved its local frame; quest places are given again in the new one.
    p->origin = at;
    sendQuests(*p);
  }
  terrain::ChunkKey key = terrain::chunkAt(at);
  if (!p->chunk || !(*p->chunk == key)) {
    p->chunk = key;
    outbox_.send(session, chunks_.message(key));
  }
  questProgress(*p, quests::Reach);
}

void World::placeFirstTime(Player& p) {
  if (p.quests.empty()) {
    startQuest(p, quests::first().id);
  } else {
    sendQuests(p);
  }
  p.nextBatchMs = now_;
  p.ownDirty = true;
}

void World::selectTarget(SessionId session, const protocol::TargetSelect& t) {
  Player* p = player(session);
  if (!p) return;
  p->target = t.uid == 0 ? Target{} : Target{t.uid, t.isPlayer, t.isMonster};
}

void World::levelUp(SessionId session, const protocol::LevelUp& l) {
  Player* p = player(session);
  if (!p) return;
  if (!p->alive()) {
    log::info("level_refused", {{"session", session}, {"character", p->record.uid}, {"reason", "defeated"}});
    return;
  }
  rules::Attributes wanted{l.strength, l.agility, l.mind, l.vitality};
  auto check = rules::checkLevelUp(p->record.level, p->record.xp, p->attributes, wanted);
  if (check != rules::LevelUpCheck::Accepted) {
    log::info("level_refused", {{"session", session}, {"character", p->record.uid}, {"reason", rules::describe(check)}});
    return;
  }
  p->attributes = wanted;
  p->record.level += 1;
  p->hp = rules::maxHp(p->attributes, p->record.level);
  p->mp = rules::maxMp(p->attributes, p->record.level);
  p->sp = rules::maxSp(p->attributes, p->record.level);
  p->ownDirty = true;
  save(*p);
  log::info("level_up", {{"session", session}, {"character", p->record.uid}, {"level", p->record.level}});
}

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

  for (auto& [id, p] : players_) {
    if (!p.placed) continue;
    if (now_ >= p.nextBatchMs) {
      sendBatch(p);
      p.nextBatchMs = std::max(p.nextBatchMs + settings_.updateIntervalMs, now_ + 1);
    } else if (p.ownDirty) {
      sendOwn(p);
    }
    if (now_ - p.lastSaveMs >= settings_.saveIntervalMs) save(p);
  }
}

float World::targetDistance(const Player& p) const {
  if (p.target.isMonster) {
    if (const Monster* m = monster(p.target.uid)) return static_cast<float>(geo::distance(p.position, m->position));
  } else if (p.target.isPlayer) {
    for (const auto& [id, q] : players_) {
      if (q.record.uid == p.target.uid && q.placed) return static_cast<float>(geo::distance(p.position, q.position));
    }
    if (auto it = simulated_.find(p.target.uid); it != simulated_.end()) {
      return static_cast<float>(geo::distance(p.position, it->second.position));
    }
  }
  return kNoTargetDistance;
}

protocol::PlayerShort World::describe(const Player& p) const {
  protocol::PlayerShort s;
  s.uid = p.record.uid;
  s.name = p.record.name;
  s.title = "Warden";
  s.targetUid = p.target.uid;
  s.targetIsPlayer = p.target.isPlayer;
  s.targetIsMonster = p.target.isMonster;
  s.latitude = p.position.latitude;
  s.longitude = p.position.longitude;
  s.height = terrain::heightMetres(p.position);
  s.hp = p.hp;
  s.maxHp = rules::maxHp(p.attributes, p.record.level);
  s.mp = p.mp;
  s.maxMp = rules::maxMp(p.attributes, p.record.level);
  s.sp = p.sp;
  s.maxSp = rules::maxSp(p.attributes, p.record.level);
  s.heading = p.heading;
  s.level = p.record.level;
  s.xp = p.record.xp;
  s.nextLevelXp = rules::nextLevelXp(p.record.level);
  s.strength = p.attributes.strength;
  s.agility = p.attributes.agility;
  s.mind = p.attributes.mind;
  s.vitality = p.attributes.vitality;
  s.dead = !p.alive();
  s.inventoryUid = p.record.inventoryUid;
  s.kills = p.record.kills;
  s.targetDistance = targetDistance(p);
  s.colorInt = p.record.colorInt;
  return s;
}

protocol::PlayerShort World::describe(const SimulatedPlayer& sp) const {
  protocol::PlayerShort s;
  s.uid = sp.uid;
  s.name = sp.name;
  s.title = "Wanderer";
  s.latitude = sp.position.latitude;
  s.longitude = sp.position.longitude;
  s.height = terrain::heightMetres(sp.position);
  s.maxHp = s.hp = rules::maxHp(sp.attributes, sp.level);
  s.maxMp = s.mp = rules::maxMp(sp.attributes, sp.level);
  s.maxSp = s.sp = rules::maxSp(sp.attributes, sp.level);
  s.heading = sp.heading;
  s.level = sp.level;
  s.xp = rules::nextLevelXp(sp.level - 1);
  s.nextLevelXp = rules::nextLevelXp(sp.level);
  s.strength = sp.attributes.strength;
  s.agility = sp.attributes.agility;
  s.mind = sp.attributes.mind;
  s.vitality = sp.attributes.vitality;
  s.simulated = true;
  s.colorInt = sp.colorInt;
  return s;
}

protocol::MonsterLong World::describe(const Monster& m) const {
  const MonsterKind& k = *m.kind;
  const int extra = m.level - 1;
  protocol::MonsterLong d;
  d.uid = m.uid;
  d.name = std::string(k.name);
  d.level = m.level;
  d.kind = k.id;
  d.strength = k.strength + extra;
  d.agility = k.agility + extra;
  d.mind = k.mind + extra;
  d.vitality = k.vitality + extra;
  d.noticeRange = static_cast<float>(k.noticeRange);
  d.attackRange = static_cast<float>(k.attackRange);
  d.walkSpeed = static_cast<float>(k.walkSpeed);
  d.state = stateName(m.state);
  d.latitude = m.position.latitude;
  d.longitude = m.position.longitude;
  d.height = terrain::heightMetres(m.position);
  d.velocityEast = m.velocityEast;
  d.velocityNorth = m.velocityNorth;
  d.hp = std::max(m.hp, 0.0f);
  d.maxHp = m.maxHp;
  d.mp = m.mp;
  d.maxMp = m.maxMp;
  d.sp = m.sp;
  d.maxSp = m.maxSp;
  d.heading = m.heading;
  d.dead = !m.alive();
  d.stunned = m.stunnedUntilMs > now_;
  d.burning = m.burnUntilMs > now_;
  d.homeLatitude = m.home.latitude;
  d.homeLongitude = m.home.longitude;
  d.xpReward = rules::killXp(m.level, m.level);
  d.attackDamage = k.damage + k.damagePerLevel * static_cast<float>(extra);
  d.attackInterval = static_cast<float>(k.attackIntervalMs) / 1000.0f;
  d.chaseSpeed = static_cast<float>(k.chaseSpeed);
  d.age = static_cast<float>(now_ - m.spawnedMs) / 1000.0f;
  d.aggressive = k.noticeRange > 0;
  d.inventoryStackCount = static_cast<int>(m.loot.size());
  if (m.targetSession) {
    if (const Player* t = player(m.targetSession)) {
      d.targetUid = t->record.uid;
      d.targetDistance = static_cast<float>(geo::distance(m.position, t->position));
    }
  }
  return d;
}

void World::sendOwn(Player& p) {
  outbox_.send(p.session, protocol::playerShort(describe(p)));
  p.ownDirty = false;
}

void World::sendBatch(Player& p) {
  // Every PLAYERSHORT sets the client's distance to its own target from its field 28,
  // whoever it describes; the player's own comes last so that its value stays.
  for (const auto& [id, q] : players_) {
    if (id == p.session || !q.placed) continue;
    if (geo::distance(p.position, q.position) <= settings_.playerViewRadius) {
      outbox_.send(p.session, protocol::playerShort(describe(q)));
    }
  }
  for (const auto& [uid, s] : simulated_) {
    if (geo::distance(p.position, s.position) <= settings_.playerViewRadius) {
      outbox_.send(p.session, protocol::playerShort(describe(s)));
    }
  }
  for (const auto& [uid, m] : monsters_) {
    double d = geo::distance(p.position, m.position);
    auto known = p.knownMonsters.find(uid);
    if (d <= settings_.viewRadius) {
      if (m.alive()) {
        outbox_.send(p.session, protocol::monsterLong(describe(m)));
        p.knownMonsters[uid] = false;
      } else if (known != p.knownMonsters.end() && !known->second) {
        // One last report with no health left; the client then clears it away itself
        // (or keeps its loot-carrying corpse until it is despawned).
        outbox_.send(p.session, protocol::monsterLong(describe(m)));
        known->second = true;
      }
    } else if (known != p.knownMonsters.end() && d > settings_.viewRadius + kForgetMargin) {
      outbox_.send(p.session, protocol::monsterDespawned(uid));
      p.knownMonsters.erase(known);
    }
  }
  sendOwn(p);
}

void World::sendInventory(Player& p, const std::vector<store::Item>& changed) {
  for (const store::Item& i : changed) {
    outbox_.send(p.session, protocol::itemLong({i.uid, i.inventoryUid, i.count, i.name, i.typeName, i.equipped}));
  }
  protocol::Inventory inv;
  inv.uid = p.record.inventoryUid;
  if (p.placed) {
    inv.latitude = p.position.latitude;
    inv.longitude = p.position.longitude;
  }
  inv.owningPlayerUid = p.record.uid;
  inv.ownedByPlayer = true;
  for (const store::Item& i : store_.items(p.record.inventoryUid)) inv.stacks.push_back(i.uid);
  outbox_.send(p.session, protocol::inventoryLong(inv));
}

void World::sendToViewers(geo::Point where, const std::string& message) {
  for (auto& [id, p] : players_) {
    if (p.placed && geo::distance(p.position, where) <= settings_.viewRadius) outbox_.send(id, message);
  }
}

void World::sendEffect(Player& p, const Effect& e) {
  protocol::Effect m;
  m.characterUid = p.record.uid;
  m.sourceUid = e.sourceUid;
  m.effectUid = e.effectUid;
  m.activeUid = e.activeUid;
  m.label = e.label;
  m.type = e.type;
  m.duration = static_cast<float>(std::max<std::int64_t>(e.untilMs - now_, 0)) / 1000.0f;
  m.magnitude = e.perSecond;
  outbox_.send(p.session, protocol::effectUpdate(m));
}

void World::forgetMonster(std::int64_t uid) {
  for (auto& [id, p] : players_) {
    if (p.knownMonsters.erase(uid)) outbox_.send(id, protocol::monsterDespawned(uid));
    if (p.target.isMonster && p.target.uid == uid) p.target = {};
  }
  monsters_.erase(uid);
}

void World::save(Player& p) {
  store::Character& c = p.record;
  c.strength = p.attributes.strength;
  c.agility = p.attributes.agility;
  c.mind = p.attributes.mind;
  c.vitality = p.attributes.vitality;
  const float top = rules::maxHp(p.attributes, c.level);
  c.hp = p.hp >= top ? std::nullopt : std::optional<double>(p.hp);
  if (p.placed) {
    c.latitude = p.position.latitude;
    c.longitude = p.position.longitude;
  }
  c.lastPlayed = unixNow();
  p.lastSaveMs = now_;
  try {
    store_.saveCharacter(c);
  } catch (const store::StoreError& e) {
    log::error("store_failed", {{"session", p.session}, {"character", c.uid}, {"what", e.what()}});
  }
}

void World::saveAll() {
  for (auto& [id, p] : players_) save(p);
}

void World::populateSimulatedPlayers() {
  static constexpr const char* kNames[] = {"Ayla Thorn", "Brannoc", "Cimri Vale", "Dorsa", "Eskel",
                                           "Fenwick",    "Garrow",  "Hesper",     "Isolde", "Joram"};
  // Walkers far from every player go home.
  for (auto it = simulated_.begin(); it != simulated_.end();) {
    bool near = std::any_of(players_.begin(), players_.end(), [&](const auto& e) {
      return e.second.placed && geo::distance(e.second.position, it->second.position) <= 2 * settings_.playerViewRadius;
    });
    it = near ? std::next(it) : simulated_.erase(it);
  }
  for (auto& [id, p] : players_) {
    if (!p.placed) continue;
    auto around = std::count_if(simulated_.begin(), simulated_.end(), [&](const auto& e) {
      return geo::distance(e.second.position, p.position) <= settings_.playerViewRadius * 0.6;
    });
    for (auto n = around; n < settings_.simulatedPlayersPerArea; ++n) {
      SimulatedPlayer s;
      s.uid = nextSimulatedUid_++;
      s.name = kNames[static_cast<std::size_t>(s.uid - kSimulatedPlayerUidBase - 1) % std::size(kNames)];
      s.colorInt = 2 + static_cast<int>((s.uid - kSimulatedPlayerUidBase - 1) % 3);  // red, yellow, blue
      s.level = rng_.between(1, 8);
      s.attributes = {10 + s.level, 10 + s.level, 10 + s.level, 10 + s.level};
      double bearing = rng_.uniform(0, 2 * 3.14159265358979323846), r = rng_.uniform(50, 250);
      s.home = s.position = s.waypoint = geo::offset(p.position, r * std::sin(bearing), r * std::cos(bearing));
      s.speed = rng_.uniform(1.0, 1.5);
      simulated_[s.uid] = std::move(s);
    }
  }
}

void World::updateSimulatedPlayers(double dt) {
  for (auto& [uid, s] : simulated_) {
    if (now_ < s.pauseUntilMs) continue;
    double e = geo::east(s.position, s.waypoint), n = geo::north(s.position, s.waypoint);
    double d = std::hypot(e, n);
    double step = s.speed * dt;
    if (d <= step) {
      s.position = s.waypoint;
      double bearing = rng_.uniform(0, 2 * 3.14159265358979323846), r = rng_.uniform(20, 200);
      s.waypoint = geo::offset(s.home, r * std::sin(bearing), r * std::cos(bearing));
      s.pauseUntilMs = now_ + rng_.between(2000, 8000);
      continue;
    }
    s.position = geo::offset(s.position, e / d * step, n / d * step);
    s.heading = static_cast<float>(geo::heading(e, n));
  }
}

}  // namespace meridian::server
