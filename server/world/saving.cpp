// What the store keeps of a player: a changed position within seconds, health and
// progress now and then, everything on leaving; one transaction a tick.

#include <optional>
#include <vector>

#include "server/log.h"
#include "server/world/world.h"

namespace meridian::server {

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

}  // namespace meridian::server
