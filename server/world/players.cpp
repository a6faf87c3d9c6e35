// A player's life in the world: coming in, being placed by its first report, its
// target and level-ups, and leaving.

#include <algorithm>
#include <utility>

#include "server/log.h"
#include "server/world/quests.h"
#include "server/world/world.h"

namespace meridian::server {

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

}  // namespace meridian::server
