#pragma once
// Walks a monster's display object towards its last reported position, on the
// ground, and clears away monsters that are dead without loot (the frame after
// their fall) or no longer reported. Its destruction leaves death particles where
// the monster stood.

#include <glm/vec3.hpp>
#include <memory>

#include "platform/engine/component.h"
#include "platform/engine/object_ref.h"

namespace meridian {

class MonsterInstance;

class MonsterMovementInterpolation : public Component {
 public:
  // A monster not reported for longer than this loses its display object.
  static constexpr float kStaleSeconds = 120.0f;
  // Below this health a monster counts as dead.
  static constexpr float kDeadHealth = 0.01f;
  // Share of the way to the target that picks this frame's direction, per second.
  static constexpr float kBlendPerSecond = 1000.0f;

  glm::vec3 velocity{0.0f};
  glm::vec3 latestPosition{0.0f};
  std::shared_ptr<MonsterInstance> monsterInstanceData;
  ObjectRef monsterObject;
  bool isWalking = false;
  // The monster was dead at the last update.
  bool isDead = false;
  // Real time since start-up of the last report for this monster, seconds.
  float lastUpdate = 0.0f;

  void setMonsterInstanceData(std::shared_ptr<MonsterInstance> monster);
  const std::shared_ptr<MonsterInstance>& getMonsterInstanceData() const { return monsterInstanceData; }

 protected:
  void update() override;
  void onDestroy() override;
};

}  // namespace meridian
