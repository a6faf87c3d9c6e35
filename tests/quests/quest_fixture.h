#pragma once
// A client with the world's and the quests' prefabs, fed quest stages in the
// development server's own form.

#include <gtest/gtest.h>

#include "platform/drawing/ui.h"
#include "quests/active_quest_stage.h"
#include "quests/quest_icon_behavior.h"
#include "world/world_fixture.h"

namespace meridian::testing {

class QuestStages : public testing::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    assets::registerQuestPrefabs();
  }

  static proto::QuestStage stage(std::int64_t uid, bool completed = false) {
    proto::QuestStage q;
    q.uid = uid;
    q.title = "Thin the Herd";
    q.description = "Defeat three monsters near this place.";
    q.questType = 1;
    q.count = 3;
    q.locationLong = 120.5;
    q.locationLat = -30.25;
    q.completed = completed;
    return q;
  }
  void receive(const proto::QuestStage& q) { logic->dispatch(proto::questDataLong(q)); }

  static std::shared_ptr<ClientLogic::ActiveQuestStage> record(std::int64_t uid) {
    for (const auto& held : ClientLogic::ClientQuestList) {
      if (held->UID == uid) return held;
    }
    return nullptr;
  }
  // Needs a received uid whose marker still exists; where either may be absent, test record()
  // first, which gives null for a uid not in the list.
  static GameObject& marker(std::int64_t uid) { return *record(uid)->questIcon; }
  static QuestIconBehavior& behavior(std::int64_t uid) { return *marker(uid).getComponent<QuestIconBehavior>(); }
};

}  // namespace meridian::testing
