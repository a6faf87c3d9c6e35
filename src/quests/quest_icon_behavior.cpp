#include "quests/quest_icon_behavior.h"

#include "platform/engine/log.h"
#include "platform/engine/transform.h"
#include "platform/physics/physics.h"
#include "quests/active_quest_stage.h"
#include "world/character_instance.h"

namespace meridian {

void QuestIconBehavior::update() {
  if (!stage) {
    Log::error("quest marker without a stage");
    return;
  }
  Transform& t = transform();
  const glm::vec3 p = t.position();
  // Straight down from the marker's own position, as the characters' probe goes: the
  // terrain lies in the local frame, in metres, not at the degrees of the position.
  const float height = Physics::groundBelow({p.x, p.y + kGroundRayStart, p.z}).value_or(p.y);

  if (stage->questType != kFollowingQuestType) {
    t.setPosition(stage->place(height));
    return;
  }
  float east = p.x;
  float north = p.z;
  if (std::shared_ptr<PlayerInstance> self = ClientLogic::getLocalPlayerReference()) {
    // A ten-thousandth of the way each frame towards the player's longitude and
    // latitude, in the degrees the record keeps.
    east = p.x - p.x * 0.9999f + static_cast<float>(self->longitude) * 0.0001f;
    north = p.z - p.z * 0.9999f + static_cast<float>(self->latitude) * 0.0001f;
  }
  t.setPosition({east, height, north});
}

}  // namespace meridian
