// Fighting and what comes of it: damage, deaths, effects, experience, loot and quests.

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "server/log.h"
#include "server/world/quests.h"
#include "server/world/world.h"

namespace meridian::server {
namespace {

// One length serves both graceUntilMs and the Resurrection Sickness effect in updatePlayer, so the
// player sees the sickness end just as the grace does.
constexpr std::int64_t kGraceMs = 20000;
constexpr std::int64_t kBurnMs = 4000, kStunMs = 3000, kSecondWindMs = 8000;

// Effect kinds as the client's effect list knows them (burning, 101, is never given here).
constexpr std::int64_t kSecondWindEffect = 102, kFallenEffect = 103, kSicknessEffect = 104;

}  // namespace

void World::attack(SessionId session, const protocol::Attack& a) {
  Player* p = player(session);
  if (!p) return;
  auto refuse = [&](const char* why) {
    lines_.debug(now_, session, "attack_refused", {{"ability", a.ability}, {"reason", why}});
  };
  if (!p->placed) return refuse("not_in_the_world_yet");
  if (!p->alive()) return refuse("defeated");
  if (a.ability < 0 || a.ability >= static_cast<int>(rules::kAbilities.size())) return refuse("unknown_ability");
  if (a.targetIsPlayer) return refuse("players_are_not_targets");
  std::int64_t uid = a.targetUid;
  if (uid == -1 && p->target.isMonster) uid = p->target.uid;
  Monster* m = monster(uid);
  if (!m || !m->alive()) return refuse("no_such_monster");
  const auto index = static_cast<std::size_t>(a.ability);
  const rules::Ability& ability = rules::kAbilities[index];
  if (now_ < p->readyAtMs[index]) return refuse("cooling_down");
  if (geo::distance(p->position, m->position) > ability.range) return refuse("out_of_range");
  if (p->mp < ability.mpCost || p->sp < ability.spCost) return refuse("exhausted");

  p->readyAtMs[index] = now_ + ability.cooldownMs;
  p->mp -= ability.mpCost;
  p->sp -= ability.spCost;
  p->target = {uid, false, true};
  p->graceUntilMs = 0;  // who attacks is fair game again
  p->ownDirty = true;

  switch (a.ability) {
    case 1:
      m->burnUntilMs = now_ + kBurnMs;
      m->burnNextMs = now_ + 1000;
      m->burnPerSecond = std::round(2.0f + 0.2f * static_cast<float>(p->attributes.mind));
      m->burnSource = session;
      sendToViewers(m->position, makeMessage(protocol::specialEffect(protocol::kFlames, false, true, m->uid)), m->uid);
      break;
    case 2:
      m->stunnedUntilMs = now_ + kStunMs;
      m->velocityEast = m->velocityNorth = 0;
      break;
    case 3:
      addEffect(*p, kSecondWindEffect, "Second Wind", protocol::EffectType::HpRegen, kSecondWindMs,
                std::round(2.0f + 0.1f * static_cast<float>(p->attributes.vitality)), p->record.uid);
      break;
    default: break;
  }
  float damage =
      std::round(rules::abilityDamage(ability, p->attributes) * static_cast<float>(rng_.uniform(0.85, 1.15)));
  damage = std::max(damage, 1.0f);
  log::debug("attack",
             {{"session", session}, {"ability", a.ability}, {"monster", uid}, {"damage", static_cast<double>(damage)}});
  damageMonster(*m, damage, p);
}

// The attacker may be null; the monster then takes the damage but chases nobody for it. Viewers
// hear of the damage before a death is handled. The alive test also keeps a monster from being
// killed, and paid for, twice.
void World::damageMonster(Monster& m, float amount, Player* attacker) {
  if (!m.alive()) return;
  m.hp -= amount;
  const Message message = makeMessage(protocol::monsterDamage(m.uid, amount));
  for (SessionId session : m.knownBy) {
    if (Player* p = player(session)) sendEvent(*p, message, m.uid);
  }
  if (m.hp <= 0) {
    killMonster(m, attacker);
  } else if (attacker && attacker->alive() && m.targetSession != attacker->session) {
    startChase(m, *attacker);  // even a peaceful kind turns on whoever hurts it
  }
}

// Has no guard of its own against a second call and relies on the alive test in damageMonster.
// Without a killer the monster still dies, but nobody gets experience, loot or quest progress.
void World::killMonster(Monster& m, Player* killer) {
  m.hp = 0;
  m.state = MonsterState::Dead;
  m.diedMs = now_;
  m.velocityEast = m.velocityNorth = 0;
  m.burnUntilMs = m.stunnedUntilMs = 0;
  stopChase(m);
  if (!killer) return;
  // Counted before giveXp, so that the save made there comes after the new kill count.
  killer->record.kills += 1;
  int xp = experience(rules::killXp(m.level, killer->record.level));
  log::info("monster_defeated", {{"session", killer->session}, {"monster", m.uid}, {"xp", xp}});
  giveXp(*killer, xp);
  for (const store::NewItem& item : m.loot) giveItem(*killer, item);
  questProgress(*killer, quests::Defeat);
}

void World::damagePlayer(Player& p, float amount) {
  if (!p.alive()) return;
  p.hp -= amount;
  p.ownDirty = true;
  if (p.hp <= 0) playerDies(p);
}

// Sets deadUntilMs, which updatePlayer waits for before it brings the player back.
void World::playerDies(Player& p) {
  p.hp = 0;
  p.deadUntilMs = now_ + settings_.respawnDelayMs;
  // Cleared before Fallen is added, or that effect would be lost too. Fallen has 0 per second, so
  // it never ticks, and it lasts exactly as long as the respawn delay.
  p.effects.clear();
  sendChasersHome(p);
  addEffect(p, kFallenEffect, "Fallen", protocol::EffectType::DeathState, settings_.respawnDelayMs, 0, 0);
  log::info("player_defeated", {{"session", p.session}, {"character", p.record.uid}});
  save(p);
}

// A dead player gets neither ticks nor regeneration, and the update that revives one returns at
// once, so both begin with the next update.
void World::updatePlayer(Player& p, double dt) {
  const float maxHp = rules::maxHp(p.attributes, p.record.level);
  const float maxMp = rules::maxMp(p.attributes, p.record.level);
  const float maxSp = rules::maxSp(p.attributes, p.record.level);
  if (!p.alive()) {
    if (now_ < p.deadUntilMs) return;
    // Up again where the phone is, whole, and left alone for a while.
    p.deadUntilMs = 0;
    p.hp = maxHp;
    p.mp = maxMp;
    p.sp = maxSp;
    p.graceUntilMs = now_ + kGraceMs;
    p.effects.clear();
    addEffect(p, kSicknessEffect, "Resurrection Sickness", protocol::EffectType::ResurrectionSickness, kGraceMs, 0, 0);
    p.ownDirty = true;
    log::info("player_respawned", {{"session", p.session}, {"character", p.record.uid}});
    return;
  }
  // Goes by index and tests alive() each round because a damage tick can end in playerDies, which
  // empties and refills this very list. After such a tick the reference e may dangle and must not
  // be used.
  for (std::size_t i = 0; i < p.effects.size() && p.alive(); ++i) {
    Effect& e = p.effects[i];
    if (e.perSecond <= 0 || now_ < e.nextTickMs || now_ > e.untilMs) continue;
    // Steps from the planned time rather than from now_, so late updates don't shift the rhythm.
    // Each update gives an effect at most one tick, and a missed one is made up in the next update
    // if the effect still runs.
    e.nextTickMs += 1000;
    if (e.type == protocol::EffectType::CombatDamage) {
      damagePlayer(p, e.perSecond);
    } else if (e.type == protocol::EffectType::HpRegen) {
      p.hp = std::min(maxHp, p.hp + e.perSecond);
      p.ownDirty = true;
    }
  }
  if (!p.alive()) return;
  // Removed only after the ticks, so a tick due exactly at untilMs still counts.
  std::erase_if(p.effects, [&](const Effect& e) { return now_ >= e.untilMs; });
  const auto step = static_cast<float>(dt);
  // Regeneration scales with the maximum: with maxHp 200 and dt 0.1 this adds 0.1. The min keeps
  // each value from passing its maximum.
  p.hp = std::min(maxHp, p.hp + maxHp * 0.005f * step);
  p.mp = std::min(maxMp, p.mp + maxMp * 0.01f * step);
  p.sp = std::min(maxSp, p.sp + maxSp * 0.02f * step);
}

void World::addEffect(Player& p, std::int64_t effectUid, std::string label, protocol::EffectType type,
                      std::int64_t durationMs, float perSecond, std::int64_t sourceUid) {
  Effect e;
  // Each application gets its own number, which tells apart two running effects with the same
  // effectUid.
  e.activeUid = nextEffectUid_++;
  e.effectUid = effectUid;
  e.sourceUid = sourceUid;
  e.label = std::move(label);
  e.type = type;
  e.untilMs = now_ + durationMs;
  e.perSecond = perSecond;
  e.nextTickMs = now_ + 1000;
  // Sent before the push, which moves the label out of e.
  sendEffect(p, e);
  p.effects.push_back(std::move(e));
}

// Applies the server's rate to kill and quest rewards alike, rounding halves away from zero: 15 at
// a rate of 1.5 is 22.5 and gives 23.
int World::experience(int base) const {
  return static_cast<int>(std::lround(static_cast<double>(base) * settings_.experienceRate));
}

void World::giveXp(Player& p, int xp) {
  // A total and a gain that are both at most kCap can be added without overflow: 1073741823 twice
  // is 2147483646, which still fits an int. A negative gain counts as 0.
  constexpr int kCap = std::numeric_limits<int>::max() / 2;
  p.record.xp = std::min(kCap, p.record.xp + std::max(0, xp));
  p.ownDirty = true;
  save(p);
}

void World::giveItem(Player& p, const store::NewItem& item) {
  try {
    store::Item stack = store_.addItem(p.record.inventoryUid, item);
    sendInventory(p, {stack});
    log::info("item_given",
              {{"session", p.session}, {"item", stack.uid}, {"name", stack.name}, {"count", stack.count}});
  } catch (const store::StoreError& e) {
    log::error("store_failed", {{"session", p.session}, {"what", e.what()}});
  }
}

void World::startQuest(Player& p, int templateId) {
  const quests::Template* t = quests::find(templateId);
  if (!t) return;
  double bearing = rng_.uniform(0, 2 * std::numbers::pi);
  geo::Point place =
      geo::offset(p.position, t->placeDistance * std::sin(bearing), t->placeDistance * std::cos(bearing));
  try {
    store::QuestProgress q = store_.createQuest(p.record.uid, t->id, place.latitude, place.longitude, unixNow());
    p.quests.push_back(q);
    p.walked = {p.position, now_};  // the stage's place is reached from here
    outbox_.send(p.session, protocol::questDataLong(quests::stage(q, *t, p.origin)));
  } catch (const store::StoreError& e) {
    log::error("store_failed", {{"session", p.session}, {"what", e.what()}});
  }
}

void World::sendQuests(Player& p) {
  for (const store::QuestProgress& q : p.quests) {
    if (const quests::Template* t = quests::find(q.templateId)) {
      outbox_.send(p.session, protocol::questDataLong(quests::stage(q, *t, p.origin)));
    }
  }
}

void World::questProgress(Player& p, int type, bool arrived) {
  std::vector<store::QuestProgress> done;
  for (auto it = p.quests.begin(); it != p.quests.end();) {
    const quests::Template* t = quests::find(it->templateId);
    bool advanced = false;
    if (t && t->type == type) {
      if (type == quests::Defeat) {
        it->countDone += 1;
        advanced = true;
      } else if (arrived && geo::distance(p.position, {it->placeLatitude, it->placeLongitude}) <= t->radius) {
        it->countDone = t->count;
        advanced = true;
      }
    }
    if (advanced && it->countDone >= t->count) {
      done.push_back(*it);
      it = p.quests.erase(it);
      continue;
    }
    if (advanced) {
      try {
        store_.saveQuest(*it);
      } catch (const store::StoreError& e) {
        log::error("store_failed", {{"session", p.session}, {"what", e.what()}});
      }
      outbox_.send(p.session, protocol::questDataLong(quests::stage(*it, *t, p.origin)));
    }
    ++it;
  }
  for (store::QuestProgress& q : done) completeQuest(p, q);
}

// The template must exist, as the result of find is used unchecked; questProgress passes only
// quests whose template it has found.
void World::completeQuest(Player& p, store::QuestProgress& q) {
  const quests::Template& t = *quests::find(q.templateId);
  q.completed = true;
  q.completedAt = unixNow();
  try {
    store_.saveQuest(q);
  } catch (const store::StoreError& e) {
    log::error("store_failed", {{"session", p.session}, {"what", e.what()}});
  }
  outbox_.send(p.session, protocol::questDataLong(quests::stage(q, t, p.origin)));
  log::info("quest_completed", {{"session", p.session}, {"quest", q.uid}, {"title", t.title}});
  giveXp(p, experience(quests::xpReward(t, p.record.level)));
  if (!t.rewardItem.empty()) giveItem(p, {std::string(t.rewardItem), std::string(t.rewardType), t.rewardCount, false});
  startQuest(p, t.next);
}

}  // namespace meridian::server
