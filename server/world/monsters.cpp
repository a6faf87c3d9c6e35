// Where monsters come from and how they behave.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "server/world/world.h"

namespace meridian::server {
namespace {

constexpr double kWanderRadius = 35.0;        // metres around home
constexpr double kLeashRadius = 90.0;         // a chase that strays this far from home gives up
constexpr double kChaseGiveUp = 70.0;         // or when the target is this far away
constexpr double kSpawnInner = 30.0;          // no monster appears right next to a player
constexpr std::size_t kMaxMonsters = 100000;  // 24 for each of a few thousand players

}  // namespace

// Hit points grow by a fixed amount per level, the other two pools by a tenth of their base: a
// level 3 Grey Wolf has 40 + 14 * 2 = 68 hp and 40 * 1.2 = 48 sp. Levels below 1 are raised to 1.
// The kind is kept by pointer, so it must outlive the monster.
std::int64_t World::spawnMonster(const MonsterKind& kind, int level, geo::Point at, bool withLoot) {
  Monster m;
  m.uid = nextMonsterUid_++;
  m.kind = &kind;
  m.level = std::max(1, level);
  m.position = m.home = m.waypoint = at;
  const float extra = static_cast<float>(m.level - 1);
  m.maxHp = m.hp = kind.baseHp + kind.hpPerLevel * extra;
  m.maxMp = m.mp = kind.baseMp * (1 + 0.1f * extra);
  m.maxSp = m.sp = kind.baseSp * (1 + 0.1f * extra);
  m.heading = static_cast<float>(rng_.uniform(0, 360));
  m.spawnedMs = now_;
  m.stateUntilMs = now_ + rng_.between(500, 4000);
  if (withLoot) {
    m.loot.push_back({std::string(kind.lootName), std::string(kind.lootType), 1, false});
    if (rng_.chance(0.2)) m.loot.push_back({"Silver Coin", "Commodity", rng_.between(1, 5), false});
  }
  std::int64_t uid = m.uid;
  // The grid gets the address of the stored monster, not of the local one, which ends with this
  // call.
  Monster& in = monsters_[uid] = std::move(m);
  monsterGrid_.insert(&in, in.position);
  return uid;
}

void World::populateMonsters() {
  // Monsters with no player anywhere near go.
  std::vector<std::int64_t> far;
  for (const auto& [uid, m] : monsters_) {
    if (!playerGrid_.any(m.position, settings_.monsterKeepRadius)) far.push_back(uid);
  }
  for (std::int64_t uid : far) forgetMonster(uid);

  const auto kinds = monsterKinds();
  for (auto& [id, p] : players_) {
    if (!p.placed) continue;
    int around = 0;
    monsterGrid_.within(p.position, settings_.spawnRadius, [&](const Monster& m, double) {
      if (m.alive()) ++around;
    });
    for (auto n = around; n < settings_.monstersPerPlayer && monsters_.size() < kMaxMonsters; ++n) {
      const MonsterKind& kind = kinds[rng_.below(kinds.size())];
      int level = std::max(1, p.record.level + rng_.between(-1, 1));
      // Uniform over the ring between the inner distance and the spawn radius.
      double inner = kSpawnInner * kSpawnInner, outer = settings_.spawnRadius * 0.95;
      double r = std::sqrt(rng_.uniform(inner, outer * outer));
      double bearing = rng_.uniform(0, 2 * std::numbers::pi);
      geo::Point at = geo::offset(p.position, r * std::sin(bearing), r * std::cos(bearing));
      const double lootChance = settings_.lootChance >= 0 ? settings_.lootChance : kind.lootChance;
      spawnMonster(kind, level, at, rng_.chance(lootChance));
    }
  }
}

// Takes one step of dt seconds and tells whether the monster is now within stopWithin of the goal.
// The step is capped at the remaining way, so it cannot overshoot. Past the early return d is
// greater than stopWithin, which must not be negative, so the divisions by d never meet zero.
bool World::moveToward(Monster& m, geo::Point to, double speed, double dt, double stopWithin) {
  double e = geo::east(m.position, to), n = geo::north(m.position, to);
  double d = std::sqrt(e * e + n * n);
  if (d <= stopWithin) {
    m.velocityEast = m.velocityNorth = 0;
    return true;
  }
  double step = std::min(speed * dt, d - stopWithin);
  moveMonster(m, geo::offset(m.position, e / d * step, n / d * step));
  m.velocityEast = e / d * speed;
  m.velocityNorth = n / d * speed;
  m.heading = static_cast<float>(geo::heading(e, n));
  return step >= d - stopWithin;
}

World::Player* World::eligibleTarget(const Monster& m) {
  // Looked up by session on each update instead of keeping a pointer, so a player who has left
  // simply comes back as null.
  Player* p = player(m.targetSession);
  if (!p || !p->placed || !p->alive() || now_ < p->graceUntilMs) return nullptr;
  return p;
}

World::Player* World::nearestEligible(const Monster& m, double range) {
  Player* best = nullptr;
  double bestDistance = range;
  playerGrid_.within(m.position, range, [&](Player& p, double d) {
    if (!p.alive() || now_ < p.graceUntilMs) return;
    // Equal distances go to the lower session id, so the choice does not hang on the grid's
    // visiting order. The !best case lets in a player exactly at the range.
    if (d < bestDistance || (d == bestDistance && (!best || p.session < best->session))) {
      best = &p;
      bestDistance = d;
    }
  });
  return best;
}

void World::startChase(Monster& m, Player& p) {
  // A monster that was not yet chasing waits at least a second before its first hit; switching
  // targets in mid-chase adds no wait.
  if (m.state != MonsterState::Chase) m.nextAttackMs = std::max(m.nextAttackMs, now_ + 1000);
  m.state = MonsterState::Chase;
  if (m.targetSession == p.session) return;
  // Must come before targetSession is overwritten, as that field is what names the old target. The
  // return above keeps the uid from being listed twice for one player.
  stopChase(m);
  m.targetSession = p.session;
  p.chasers.push_back(m.uid);
}

void World::updateMonster(Monster& m, double dt) {
  if (!m.alive()) return;
  if (m.burnUntilMs > 0 && now_ >= m.burnNextMs) {
    if (now_ > m.burnUntilMs) {
      m.burnUntilMs = 0;
    } else {
      m.burnNextMs += 1000;
      damageMonster(m, m.burnPerSecond, player(m.burnSource));
      if (!m.alive()) return;
    }
  }
  if (now_ < m.stunnedUntilMs) {
    m.velocityEast = m.velocityNorth = 0;
    return;
  }
  const MonsterKind& k = *m.kind;
  switch (m.state) {
    case MonsterState::Idle:
    case MonsterState::Wander: {
      if (k.noticeRange > 0) {
        if (Player* p = nearestEligible(m, k.noticeRange)) {
          startChase(m, *p);
          return;
        }
      }
      if (m.state == MonsterState::Idle) {
        m.velocityEast = m.velocityNorth = 0;
        if (now_ >= m.stateUntilMs) {
          double r = std::sqrt(rng_.unit()) * kWanderRadius, bearing = rng_.uniform(0, 2 * std::numbers::pi);
          m.waypoint = geo::offset(m.home, r * std::sin(bearing), r * std::cos(bearing));
          m.state = MonsterState::Wander;
        }
      } else if (moveToward(m, m.waypoint, k.walkSpeed, dt, 0.5)) {
        m.state = MonsterState::Idle;
        m.stateUntilMs = now_ + rng_.between(2000, 7000);
      }
      return;
    }
    case MonsterState::Chase: {
      Player* p = eligibleTarget(m);
      if (!p || geo::distance(m.position, p->position) > kChaseGiveUp ||
          geo::distance(m.position, m.home) > kLeashRadius) {
        stopChase(m);
        m.state = MonsterState::Return;
        return;
      }
      double d = geo::distance(m.position, p->position);
      if (d > k.attackRange * 0.8) {
        moveToward(m, p->position, k.chaseSpeed, dt, k.attackRange * 0.8);
      } else {
        m.velocityEast = m.velocityNorth = 0;
        m.heading =
            static_cast<float>(geo::heading(geo::east(m.position, p->position), geo::north(m.position, p->position)));
      }
      if (geo::distance(m.position, p->position) <= k.attackRange && now_ >= m.nextAttackMs) {
        m.nextAttackMs = now_ + k.attackIntervalMs;
        float amount = (k.damage + k.damagePerLevel * static_cast<float>(m.level - 1)) *
                       static_cast<float>(rng_.uniform(0.8, 1.2));
        damagePlayer(*p, std::round(amount));
        if (k.burns && p->alive() && rng_.chance(0.35)) {
          addEffect(*p, 101, "Burning", protocol::EffectType::CombatDamage, 4000, 2.0f, m.uid);
          sendToViewers(p->position,
                        makeMessage(protocol::specialEffect(protocol::kFlames, true, false, p->record.uid)),
                        p->record.uid);
        }
      }
      return;
    }
    case MonsterState::Return: {
      if (moveToward(m, m.home, k.walkSpeed * 1.5, dt, 0.5)) {
        m.hp = m.maxHp;
        m.state = MonsterState::Idle;
        m.stateUntilMs = now_ + rng_.between(1000, 4000);
      }
      return;
    }
    case MonsterState::Dead: return;
  }
}

}  // namespace meridian::server
