// What the world tells of itself: the reports of players, walkers and monsters, made
// once a tick for everyone who is sent them, and a player's own inventory and effects.

#include <algorithm>
#include <string>
#include <vector>

#include "server/world/world.h"

namespace meridian::server {
namespace {

constexpr float kNoTargetDistance = 1000.0f;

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

}  // namespace meridian::server
