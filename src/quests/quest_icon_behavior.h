#pragma once
// A quest stage's marker: every frame it stands on the ground at the stage's place,
// or, for a stage of quest type 8, drifts with the player's record. It shows the
// stage's title and description on its canvas.

#include <memory>

#include "core/client_logic.h"
#include "platform/drawing/ui.h"
#include "platform/engine/component.h"
#include "platform/engine/object_ref.h"

namespace meridian {

class QuestIconBehavior : public Component {
 public:
  static constexpr const char* kPrefab = "Prefabs/QuestIcon";
  // The kind of stage whose marker follows the player.
  static constexpr std::int32_t kFollowingQuestType = 8;
  // How far above the marker the ground probe starts.
  static constexpr float kGroundRayStart = 10000.0f;

  // Set by the quest handler right after it makes the marker.
  std::shared_ptr<ClientLogic::ActiveQuestStage> stage;
  // --- set in the marker resource ---
  ObjectRef questIconCanvas;
  ComponentRef<Text> titleText;
  ComponentRef<Text> descriptionText;

 protected:
  void update() override;
};

}  // namespace meridian
