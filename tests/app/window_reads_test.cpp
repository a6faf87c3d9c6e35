// What the window reads of the game: the current target, whether any ability button
// on the screen still reaches it, and whether the main menu shows two forms at once.

#include <gtest/gtest.h>

#include <memory>

#include "app/client/client_view.h"
#include "assets/client_assets.h"
#include "core/client_logic.h"
#include "entry/entry_fixture.h"
#include "location/location_tracking.h"
#include "server/protocol/messages.h"
#include "world/character_instance.h"

namespace meridian::app {
namespace {

class TargetReportTest : public testing::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    enter(assets::kMainMenu);
    receive("LCLWC \nx\n42\n7");
    for (int i = 0; i < 100 && SceneManager::activeSceneName() != assets::kEncounter; ++i) step();
    ASSERT_EQ(SceneManager::activeSceneName(), assets::kEncounter);
  }
};

TEST_F(TargetReportTest, TellsTheTargetAndWhetherTheFarthestAbilityReachesIt) {
  ClientLogic* logic = ClientLogic::getClientLogicSingleton();
  ASSERT_NE(logic, nullptr);
  logic->currentTarget.reset();
  EXPECT_FALSE(currentTargetReport());

  auto wolf = std::make_shared<MonsterInstance>();
  wolf->UID = 9;
  wolf->name = "Grey Wolf";
  wolf->HP = 20.0f;
  wolf->MAXHP = 54.0f;
  wolf->isMonster = true;
  logic->currentTarget = wolf;
  // Strike reaches 12 m, Fire bolt the farthest, 35 m; the buttons count down below it.
  for (float distance : {5.0f, 20.0f, 34.9f}) {
    logic->currentTargetDistance = distance;
    std::optional<TargetReport> report = currentTargetReport();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->name, "Grey Wolf");
    EXPECT_EQ(report->hp, 20.0f);
    EXPECT_EQ(report->maxHP, 54.0f);
    EXPECT_EQ(report->distance, distance);
    EXPECT_FALSE(report->outOfReach) << distance;
  }
  for (float distance : {35.0f, 1000.0f}) {
    logic->currentTargetDistance = distance;
    EXPECT_TRUE(currentTargetReport()->outOfReach) << distance;
  }
}

TEST_F(TargetReportTest, TheDistanceIsOnTheGroundBetweenTheCharactersAsShownNotTheServersLateFigure) {
  ClientLogic* logic = ClientLogic::getClientLogicSingleton();
  ASSERT_NE(logic, nullptr);
  // The player and a wolf 3 m east and 4 m north of it, as the server tells them.
  server::protocol::PlayerShort self;
  self.uid = 77;
  self.name = "Ayla";
  self.hp = self.maxHp = 100;
  self.level = 1;
  ClientLogic::localPlayerUID = self.uid;
  logic->handlePlayerShortData(server::protocol::playerShort(self));
  server::protocol::MonsterLong wolf;
  wolf.uid = 12;
  wolf.name = "Grey Wolf";
  wolf.state = "idle";
  wolf.hp = wolf.maxHp = 40;
  wolf.longitude = 3.0 / 110000.0;
  wolf.latitude = 4.0 / 110000.0;
  logic->handleMonsterLongData(server::protocol::monsterLong(wolf));
  for (int i = 0; i < 60; ++i) step();
  ASSERT_FALSE(ClientLogic::ClientMonstersList.empty());
  logic->currentTarget = ClientLogic::ClientMonstersList.back();
  // The server's figure is still the last target's, far out of reach.
  logic->currentTargetDistance = 200.0f;
  std::optional<TargetReport> report = currentTargetReport();
  ASSERT_TRUE(report);
  EXPECT_NEAR(report->distance, 5.0f, 0.1f);
  EXPECT_FALSE(report->outOfReach);
}

class MainMenuTest : public testing::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    enter(assets::kMainMenu);
  }
};

TEST_F(MainMenuTest, TheAccountsFormStandsBesideTheLoginFormFromNewAccountUntilBack) {
  EXPECT_FALSE(accountFormBesideLogin());
  widget<Button>(assets::kNewUserButton).click();
  step();
  EXPECT_TRUE(accountFormBesideLogin());
  widget<Button>(assets::kNewUserBackButton).click();
  step();
  EXPECT_FALSE(accountFormBesideLogin());
}

}  // namespace
}  // namespace meridian::app
