// The periodic update at the end of every frame in the game scene: effect layout,
// target report and position report, at most once a second.

#include <gtest/gtest.h>

#include "combat/character_effect.h"
#include "core/client_logic.h"
#include "core/map_singleton_handler.h"
#include "core/scene_names.h"
#include "location/location_tracking.h"
#include "net/client_socket_thread.h"
#include "platform/device/compass.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/time.h"
#include "support/engine_test.h"
#include "world/character_instance.h"

namespace meridian {
namespace {

using Worker = NetworkInterface::ClientSocketThread;

// Frame times are binary fractions, so the fake clock's milliseconds stay exact.
class ServerUpdate : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    for (const char* scene : {assets::kMainMenu, assets::kEncounter}) SceneManager::registerScene(scene, [] {});
    LocationTracking::locationEnabled = true;
    LocationTracking::locationReady = true;
    LocationTracking::lastDirection = &compass;
  }

  ClientLogic& enter(const char* scene = assets::kEncounter) {
    SceneManager::loadScene(scene);
    GameObject::create("MapSingletonHandler")->addComponent<MapSingletonHandler>();
    ClientLogic& logic = GameObject::create("ClientLogic")->addComponent<ClientLogic>();
    return logic;
  }

  // The texts sent with this keyword, and those of all other keywords dropped.
  static std::vector<std::string> sent(const std::string& keyword) {
    // The queue is copied, not drained, so the counts in a test add up from step to step until the
    // queue is cleared.
    std::vector<std::string> out;
    for (const std::string& text : Worker::SendQueue.CopyToArray()) {
      // The blank after the keyword is part of the prefix, so a longer keyword that merely begins
      // with the same letters does not match.
      if (text.rfind(keyword + " ", 0) == 0) out.push_back(text);
    }
    return out;
  }

  FixedCompass compass;
};

TEST_F(ServerUpdate, RunsOnTheFirstFrameThenOnlyMoreThan1000MsAfterTheLast) {
  ClientLogic& logic = enter();
  step(0.5);
  EXPECT_EQ(sent("LOCATION").size(), 1u);
  EXPECT_EQ(logic.lastServerUpdate, Time::milliseconds());
  // Exactly 1000 ms have passed since the last update, and the limit must be exceeded, not just
  // reached, so the count stays at one.
  step(1.0);  // 1000 ms
  EXPECT_EQ(sent("LOCATION").size(), 1u);
  step(0.001953125);  // 1001.95 ms
  EXPECT_EQ(sent("LOCATION").size(), 2u);
  step(0.5);
  step(0.5);  // 1000 ms again
  EXPECT_EQ(sent("LOCATION").size(), 2u);
}

TEST_F(ServerUpdate, ReportsTheTargetBeforeThePositionOnlyWhenThereIsOne) {
  ClientLogic& logic = enter();
  step(0.5);
  EXPECT_TRUE(sent("PLAYERTARGETSELECT").empty());
  EXPECT_EQ(sent("LOCATION").size(), 1u);

  auto monster = std::make_shared<MonsterInstance>();
  monster->UID = 2000000000007;
  monster->isMonster = true;
  logic.currentTarget = monster;
  // Clearing here leaves exactly the texts of the next update in the queue, so their number and
  // order can be checked by index.
  Worker::SendQueue.Clear();
  // 1.0625 s is 1062.5 ms, a binary fraction just over the limit, so each such step triggers one
  // update.
  step(1.0625);
  std::vector<std::string> all = Worker::SendQueue.CopyToArray();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0], "PLAYERTARGETSELECT 2000000000007 False True");
  EXPECT_EQ(all[1].rfind("LOCATION ", 0), 0u);

  auto player = std::make_shared<PlayerInstance>();
  player->UID = 12;
  player->isPlayer = true;
  logic.currentTarget = player;
  step(1.0625);
  EXPECT_EQ(sent("PLAYERTARGETSELECT").back(), "PLAYERTARGETSELECT 12 True False");
}

TEST_F(ServerUpdate, WithoutLocationOnlyTheEffectsAndTheTargetAreUpdated) {
  LocationTracking::locationEnabled = false;
  ClientLogic& logic = enter();
  auto longGone = std::make_shared<CharacterEffect>();
  longGone->effectLabel = "Ember";
  // A duration this far below zero gets the effect removed by the layout, and the log line about
  // it shows that the layout ran even without location.
  longGone->duration = -20.0f;
  ClientLogic::CharacterEffectList.push_back(longGone);
  logic.currentTarget = std::make_shared<MonsterInstance>();
  step(0.5);
  EXPECT_TRUE(log.contains(LogLevel::Error, "Effect removed: Ember"));
  EXPECT_EQ(sent("PLAYERTARGETSELECT").size(), 1u);
  EXPECT_TRUE(sent("LOCATION").empty());
}

TEST_F(ServerUpdate, NoRealReportAndNoOriginBeforeTheFirstSample) {
  // A receiver without a fix yet, or gpsd not answering.
  LocationTracking::locationReady = false;
  ClientLogic& logic = enter();
  logic.currentTarget = std::make_shared<MonsterInstance>();
  step(0.5);
  step(1.0625);
  EXPECT_EQ(sent("PLAYERTARGETSELECT").size(), 2u);
  EXPECT_TRUE(sent("LOCATION").empty());
  EXPECT_FALSE(LocationTracking::startingLocationSent);

  LocationTracking::lastLocation.latitude = 46.5f;
  LocationTracking::lastLocation.longitude = 6.625f;
  LocationTracking::locationReady = true;
  step(1.0625);
  ASSERT_EQ(sent("LOCATION").size(), 1u);
  EXPECT_EQ(sent("LOCATION")[0].rfind("LOCATION 46.5 6.625 ", 0), 0u) << sent("LOCATION")[0];
  EXPECT_EQ(LocationTracking::startingLatitude, 46.5);
}

TEST_F(ServerUpdate, WithoutACompassEachReportTurnsTheSyntheticHeadingByOneDegree) {
  LocationTracking::lastDirection = nullptr;
  ClientLogic& logic = enter();
  logic.debuglatitude = 46.5;
  logic.debuglongitude = 6.625;
  logic.debugheading = 358.0;
  for (int i = 0; i < 3; ++i) step(1.0625);
  std::vector<std::string> reports = sent("LOCATION");
  ASSERT_EQ(reports.size(), 3u);
  for (std::size_t i = 0; i < reports.size(); ++i) {
    EXPECT_EQ(reports[i].rfind("LOCATION 46.5 6.625 0 " +
                                   std::string(i == 0   ? "359"
                                               : i == 1 ? "0"
                                                        : "1") +
                                   " ",
                               0),
              0u)
        << reports[i];
  }
  EXPECT_EQ(logic.debugheading, 361.0);
}

TEST_F(ServerUpdate, OutsideTheGameSceneNothingHappens) {
  ClientLogic& logic = enter(assets::kMainMenu);
  logic.currentTarget = std::make_shared<MonsterInstance>();
  LocationTracking::lastDirection = nullptr;
  steps(3, 1.0625);
  EXPECT_TRUE(Worker::SendQueue.CopyToArray().empty());
  EXPECT_EQ(logic.lastServerUpdate, 0);
  EXPECT_EQ(logic.debugheading, 0.0);
}

}  // namespace
}  // namespace meridian
