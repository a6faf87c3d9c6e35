#include "world/monster_movement_interpolation.h"

#include <algorithm>
#include <utility>

#include "core/client_logic.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/resources.h"
#include "platform/engine/time.h"
#include "world/character_instance.h"
#include "world/movement_steps.h"

namespace meridian {

void MonsterMovementInterpolation::setMonsterInstanceData(std::shared_ptr<MonsterInstance> monster) {
  monsterInstanceData = std::move(monster);
  // A null record is stored as well as logged, and the next update then destroys the display
  // object.
  if (!monsterInstanceData) Log::error("Tried to give a monstermovementthingy a null monster instance.");
}

void MonsterMovementInterpolation::update() {
  float now = static_cast<float>(Time::realtimeSinceStartup());
  if (!monsterInstanceData || now - lastUpdate > kStaleSeconds) {
    // The record stays known; its next report gives it a new display object.
    GameObject::destroy(gameObject().ref());
    return;
  }

  GameObject& object = *monsterObject;
  auto objectLock = object.lock();
  const bool dead = monsterInstanceData->HP < kDeadHealth;
  // A monster that falls stays in the list, dead, until the next frame: whoever reads
  // the records between frames sees it die, where a despawned one only leaves.
  const bool seenDead = std::exchange(isDead, dead);
  if (dead && seenDead && monsterInstanceData->inventoryStackCount <= 0) {
    auto& monsters = ClientLogic::ClientMonstersList;
    monsters.erase(std::remove(monsters.begin(), monsters.end(), monsterInstanceData), monsters.end());
    GameObject::destroy(monsterInstanceData->attachedObject);
    GameObject::destroy(gameObject().ref());
    return;
  }

  float dt = static_cast<float>(Time::deltaTime());
  Transform& t = object.transform();
  glm::vec3 c = t.position();
  float h = movement::groundHeight(c);
  latestPosition.y = h;
  t.setPosition(movement::stepTowards(c, latestPosition, kBlendPerSecond * dt, h, dt));
}

void MonsterMovementInterpolation::onDestroy() {
  ObjectRef particles = Resources::instantiateRequired("Prefabs/DeathParticles");
  particles->transform().setPosition(transform().position());
}

}  // namespace meridian
