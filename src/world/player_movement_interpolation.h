#pragma once
// Walks a player's display object towards its last reported position, on the
// ground, and turns it with the reported heading. A player far from its report
// jumps there at once.

#include <glm/vec3.hpp>
#include <memory>

#include "platform/engine/component.h"
#include "platform/engine/object_ref.h"

namespace meridian {

class PlayerInstance;

// The map kit's terrain height source; the smoother keeps one but steers by the
// ground probe instead.
struct TerrainHeightProvider {};

class PlayerMovementInterpolation : public Component {
 public:
  // Farther than this from its report, a player is placed there at once.
  static constexpr float kCatchUpDistance = 100.0f;
  static constexpr float kBlendPerSecond = 2.0f;
  static constexpr float kTurningGain = 0.001f;
  static constexpr float kHeadingOffset = -90.0f;

  glm::vec3 velocity{0.0f};
  glm::vec3 latestPosition{0.0f};
  std::shared_ptr<PlayerInstance> playerInstanceData;
  ObjectRef playerObject;
  TerrainHeightProvider heightProvider;
  float slowPlayerRotation = 0.0f;

  void setPlayerInstanceData(std::shared_ptr<PlayerInstance> player) { playerInstanceData = std::move(player); }
  const std::shared_ptr<PlayerInstance>& getPlayerInstanceData() const { return playerInstanceData; }

 protected:
  void update() override;
};

}  // namespace meridian
