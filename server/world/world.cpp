#include "server/world/world.h"

#include <algorithm>
#include <cmath>
#include <variant>

#include "server/log.h"
#include "server/world/batch_policy.h"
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
    : store_(store),
      outbox_(outbox),
      settings_(settings),
      rng_(seed),
      playerGrid_(settings.viewRadius),
      monsterGrid_(settings.viewRadius),
      walkerGrid_(settings.viewRadius) {}

std::optional<SessionId> World::sessionOf(std::int64_t characterUid) const {
  auto it = byCharacter_.find(characterUid);
  if (it == byCharacter_.end()) return std::nullopt;
  return it->second;
}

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

void World::stopChase(Monster& m) {
  if (Player* p = player(m.targetSession)) std::erase(p->chasers, m.uid);
  m.targetSession = 0;
}

void World::sendChasersHome(Player& p) {
  // A copy: stopping a chase takes the monster off the list.
  for (std::int64_t uid : std::vector<std::int64_t>(p.chasers)) {
    if (Monster* m = monster(uid)) {
      stopChase(*m);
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
  byCharacter_[in.record.uid] = session;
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
  Player& p = it->second;
  save(p);
  sendChasersHome(p);
  // Session numbers are never reused, so a burn it started just has no source now.
  for (const auto& [uid, known] : p.knownMonsters) {
    if (Monster* m = monster(uid)) std::erase(m->knownBy, session);
  }
  if (p.placed) playerGrid_.erase(&p, p.position);
  log::info("world_leave", {{"session", session}, {"character", p.record.uid}});
  lines_.forget(session);
  byCharacter_.erase(p.record.uid);
  players_.erase(it);
}

bool World::location(SessionId session, const protocol::Location& l) {
  Player* p = player(session);
  if (!p) return true;
  geo::Point at{l.latitude, l.longitude};
  if (!geo::valid(at)) {
    lines_.warning(now_, session, "bad_location", {{"latitude", l.latitude}, {"longitude", l.longitude}});
    return false;
  }
  const bool colour = l.colorInt >= 1 && l.colorInt <= 4 && l.colorInt != p->record.colorInt;
  if (!p->placed || colour || at.latitude != p->position.latitude || at.longitude != p->position.longitude) {
    if (!p->positionDirty) p->positionChangedMs = now_;
    p->positionDirty = true;
  }
  const bool first = !p->placed;
  if (first) {
    p->trusted = {at, now_};
    // An arrival is measured from where the character was last saved, so that a new
    // session placed on a stage's place has not arrived there.
    const store::Character& c = p->record;
    p->walked = c.latitude && c.longitude ? Fix{{*c.latitude, *c.longitude}, (c.lastPlayed - unixBase_) * 1000}
                                          : Fix{at, now_};
  }
  const Move move = first ? Move{true, false} : judgeMove(*p, at);
  movePlayer(*p, at);
  p->heading = normaliseHeading(l.heading);
  if (l.colorInt >= 1 && l.colorInt <= 4) p->record.colorInt = l.colorInt;
  if (first) {
    p->placed = true;
    p->origin = at;
    // Where the client's local frame has its origin; a debug line, as it tells where a person is.
    log::debug("player_placed", {{"session", session}, {"latitude", at.latitude}, {"longitude", at.longitude}});
    placeFirstTime(*p);
  } else if (l.originReset) {
    // The client moved its local frame; quest places are given again in the new one.
    p->origin = at;
    sendQuests(*p);
  }
  terrain::ChunkKey key = terrain::chunkAt(at);
  if (move.trusted && (!p->chunk || !(*p->chunk == key))) {
    // The chunk underfoot first, then its neighbours, so that a player near an edge
    // has ground on both sides; those sent around the last chunk are not sent again.
    for (const terrain::ChunkKey& chunk : terrain::chunksAround(key)) {
      if (!p->chunk || !terrain::adjacent(chunk, *p->chunk)) outbox_.send(session, chunks_.message(chunk));
    }
    p->chunk = key;
  }
  questProgress(*p, quests::Reach, move.arrived);
  return true;
}

World::Move World::judgeMove(Player& p, geo::Point at) {
  auto plausible = [&](const Fix& from, double speed) {
    const double seconds = static_cast<double>(std::max<std::int64_t>(0, now_ - from.ms)) / 1000.0;
    return geo::distance(from.at, at) <= speed * seconds + kFixErrorMetres;
  };
  Move move;
  move.arrived = plausible(p.walked, kArrivalSpeed);
  if (move.arrived) p.walked = {at, now_};
  if (plausible(p.trusted, kTravelSpeed)) {
    p.trusted = {at, now_};
    p.jumpStart.reset();
    return move;
  }
  if (p.jumpStart && plausible(*p.jumpLast, kTravelSpeed)) {
    p.jumpLast = Fix{at, now_};
    if (now_ - p.jumpStart->ms >= kSettleMs) {
      // Reports have agreed with one another for a while: the player is there (a
      // passenger off a plane, a fix come right after a long wrong one).
      p.trusted = {at, now_};
      p.jumpStart.reset();
      return move;
    }
  } else {
    p.jumpStart = p.jumpLast = Fix{at, now_};
  }
  move.trusted = false;
  lines_.info(now_, p.session, "position_jumped",
              {{"metres", static_cast<std::int64_t>(std::lround(geo::distance(p.trusted.at, at)))},
               {"ms", now_ - p.trusted.ms}});
  return move;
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
  const Target target = t.uid == 0 ? Target{} : Target{t.uid, t.isPlayer, t.isMonster};
  // The client repeats its target every second; a change is what is worth a line.
  if (target.uid != p->target.uid || target.isMonster != p->target.isMonster) {
    lines_.debug(now_, session, "target_selected", {{"target", target.uid}, {"monster", target.isMonster}});
  }
  p->target = target;
}

void World::levelUp(SessionId session, const protocol::LevelUp& l) {
  Player* p = player(session);
  if (!p) return;
  if (!p->alive()) {
    lines_.info(now_, session, "level_refused", {{"character", p->record.uid}, {"reason", "defeated"}});
    return;
  }
  rules::Attributes wanted{l.strength, l.agility, l.mind, l.vitality};
  auto check = rules::checkLevelUp(p->record.level, p->record.xp, p->attributes, wanted);
  if (check != rules::LevelUpCheck::Accepted) {
    lines_.info(now_, session, "level_refused", {{"character", p->record.uid}, {"reason", rules::describe(check)}});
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

  reports_.clear();
  for (auto& [id, p] : players_) {
    if (!p.placed) continue;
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

void World::saveDuePositions() {
  std::vector<Player*> due;
  for (auto& [id, p] : players_) {
    if ((p.positionDirty && now_ - p.positionChangedMs >= settings_.positionSaveDelayMs) ||
        now_ - p.lastSaveMs >= settings_.saveIntervalMs) {
      due.push_back(&p);
    }
  }
  if (due.empty()) return;
  try {
    store_.inTransaction([&] {
      for (Player* p : due) save(*p);
    });
  } catch (const store::StoreError& e) {
    log::error("store_failed", {{"what", e.what()}});
  }
}

float World::targetDistance(const Player& p) const {
  if (p.target.isMonster) {
    if (const Monster* m = monster(p.target.uid)) return static_cast<float>(geo::distance(p.position, m->position));
  } else if (p.target.isPlayer) {
    if (auto session = sessionOf(p.target.uid)) {
      const Player* q = player(*session);
      if (q && q->placed) return static_cast<float>(geo::distance(p.position, q->position));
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

const Message& World::report(const Player& p) {
  Message& m = reports_[p.record.uid];
  if (!m) m = makeMessage(protocol::playerShort(describe(p)));
  return m;
}

const Message& World::report(const SimulatedPlayer& sp) {
  Message& m = reports_[sp.uid];
  if (!m) m = makeMessage(protocol::playerShort(describe(sp)));
  return m;
}

const Message& World::report(const Monster& monster) {
  Message& m = reports_[monster.uid];
  if (!m) m = makeMessage(protocol::monsterLong(describe(monster)));
  return m;
}

void World::sendOwn(Player& p) {
  outbox_.send(p.session, report(p));
  p.ownDirty = false;
}

bool World::concerns(const Player& p, std::int64_t uid) const {
  if (uid == p.record.uid || (p.target.uid != 0 && uid == p.target.uid)) return true;
  return std::find(p.chasers.begin(), p.chasers.end(), uid) != p.chasers.end();
}

void World::sendBatch(Player& p) {
  // Every PLAYERSHORT sets the client's distance to its own target from its field 28,
  // whoever it describes; the player's own comes last so that its value stays.
  batch::Limits limits = batch::limitsOf(settings_);
  limits.room -= despawnOutOfView(p, limits.room);

  std::vector<batch::Candidate> urgent, rest;
  auto consider = [&](batch::Candidate c) { (concerns(p, c.uid) ? urgent : rest).push_back(c); };
  auto seen = [&](std::int64_t uid) {
    auto it = p.seenCharacters.find(uid);
    return it == p.seenCharacters.end() ? batch::kNever : it->second;
  };
  playerGrid_.within(p.position, settings_.playerViewRadius, [&](const Player& q, double d) {
    if (&q != &p) consider({&q, q.record.uid, d, seen(q.record.uid)});
  });
  walkerGrid_.within(p.position, settings_.playerViewRadius,
                     [&](const SimulatedPlayer& w, double d) { consider({&w, w.uid, d, seen(w.uid)}); });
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

  batch::Choice choice = batch::choose(std::move(urgent), std::move(rest), limits, now_);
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
  std::vector<std::int64_t> despawn;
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
  p.positionDirty = false;
  try {
    store_.saveCharacter(c);
  } catch (const store::StoreError& e) {
    log::error("store_failed", {{"session", p.session}, {"character", c.uid}, {"what", e.what()}});
  }
}

void World::saveAll() {
  try {
    store_.inTransaction([&] {
      for (auto& [id, p] : players_) save(p);
    });
  } catch (const store::StoreError& e) {
    log::error("store_failed", {{"what", e.what()}});
  }
}

void World::populateSimulatedPlayers() {
  static constexpr const char* kNames[] = {"Ayla Thorn", "Brannoc", "Cimri Vale", "Dorsa", "Eskel",
                                           "Fenwick",    "Garrow",  "Hesper",     "Isolde", "Joram"};
  // Walkers far from every player go home.
  for (auto it = simulated_.begin(); it != simulated_.end();) {
    if (playerGrid_.any(it->second.position, 2 * settings_.playerViewRadius)) {
      ++it;
    } else {
      walkerGrid_.erase(&it->second, it->second.position);
      it = simulated_.erase(it);
    }
  }
  for (auto& [id, p] : players_) {
    if (!p.placed) continue;
    int around = 0;
    walkerGrid_.within(p.position, settings_.playerViewRadius * 0.6, [&](const SimulatedPlayer&, double) { ++around; });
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
      SimulatedPlayer& in = simulated_[s.uid] = std::move(s);
      walkerGrid_.insert(&in, in.position);
    }
  }
}

void World::updateSimulatedPlayers(double dt) {
  for (auto& [uid, s] : simulated_) {
    if (now_ < s.pauseUntilMs) continue;
    double e = geo::east(s.position, s.waypoint), n = geo::north(s.position, s.waypoint);
    double d = std::sqrt(e * e + n * n);
    double step = s.speed * dt;
    geo::Point to;
    if (d <= step) {
      to = s.waypoint;
      double bearing = rng_.uniform(0, 2 * 3.14159265358979323846), r = rng_.uniform(20, 200);
      s.waypoint = geo::offset(s.home, r * std::sin(bearing), r * std::cos(bearing));
      s.pauseUntilMs = now_ + rng_.between(2000, 8000);
    } else {
      to = geo::offset(s.position, e / d * step, n / d * step);
      s.heading = static_cast<float>(geo::heading(e, n));
    }
    walkerGrid_.move(&s, s.position, to);
    s.position = to;
  }
}

}  // namespace meridian::server
