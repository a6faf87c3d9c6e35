#include "combat/encounter_input_logic.h"

#include <gtest/gtest.h>

#include "assets/asset_builders.h"
#include "assets/encounter_screen_assets.h"
#include "assets/inventory_assets.h"
#include "combat/level_up_screen_controller.h"
#include "core/client_logic.h"
#include "items/inventory_panel_controller.h"
#include "platform/drawing/ui.h"
#include "platform/engine/application.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input.h"
#include "platform/engine/time.h"
#include "screens/app_close_handler.h"
#include "screens/encounter_interface_handler.h"
#include "support/engine_test.h"
#include "world/character_instance.h"

namespace meridian {
namespace {

// The encounter's input and screen as the scene builds them, after the title
// screen's close handler let the back key leave the application. Frames of half a
// second keep the real time on exact values.
class BackKey : public testing::EngineTest {
 protected:
  static constexpr double kFrame = 0.5;

  void SetUp() override {
    EngineTest::SetUp();
    GameObject::create("Close")->addComponent<AppCloseHandler>();
    step(kFrame);
    ASSERT_TRUE(Input::backButtonLeavesApp());
    ObjectRef camera = assets::mainCamera();
    assets::registerWorldPrefabs();
    assets::buildWorldObjects(camera);
    assets::registerEncounterScreenPrefabs();
    assets::buildEncounterScreen();
    step(kFrame);
    inventory = InventoryPanelController::InventoryPanelControllerSingleton;
    ASSERT_TRUE(inventory);
  }

  // A frame with a back press; the time since start-up after it.
  double pressBack() {
    Input::pressBackKey();
    step(kFrame);
    return Time::realtimeSinceStartup();
  }
  void openInventory() {
    inventory->changePageSelected(1);
    ASSERT_TRUE(inventory->isOpen);
  }

  InventoryPanelController* inventory = nullptr;
};

TEST_F(BackKey, TheEncounterTakesTheBackKeyFromThePlatformAndFixesTheFieldOfView) {
  EXPECT_FALSE(Input::backButtonLeavesApp());
  ASSERT_TRUE(EncounterInputLogic::mainCamera);
  EXPECT_EQ(EncounterInputLogic::mainCamera->fieldOfView, 20.0f);
  // Until two seconds after start-up the first press does not quit.
  step(kFrame);
  EXPECT_EQ(pressBack(), 2.0);
  EXPECT_FALSE(Application::isQuitRequested());
}

TEST_F(BackKey, WithTheInventoryOpenItOnlyClosesItAndQuitsOnceTwoSecondsHavePassed) {
  steps(4, kFrame);
  openInventory();
  const double closedAt = pressBack();
  EXPECT_FALSE(inventory->isOpen);
  EXPECT_EQ(EncounterInputLogic::LastBackPressTime, static_cast<float>(closedAt));
  EXPECT_FALSE(Application::isQuitRequested());

  // Two seconds later is not yet more than two.
  steps(3, kFrame);
  EXPECT_EQ(pressBack(), closedAt + 2.0);
  EXPECT_FALSE(Application::isQuitRequested());
  EXPECT_EQ(pressBack(), closedAt + 2.5);
  EXPECT_TRUE(Application::isQuitRequested());
}

TEST_F(BackKey, WithTheInventoryClosedAPressAfterTwoSecondsQuitsAtOnce) {
  steps(2, kFrame);
  EXPECT_EQ(pressBack(), 2.5);
  EXPECT_TRUE(Application::isQuitRequested());
}

TEST_F(BackKey, ClosingTheLevelUpScreenDoesNotLeaveTheGame) {
  ClientLogic::localPlayerUID = 8;
  auto own = std::make_shared<PlayerInstance>();
  own->UID = 8;
  own->XP = 11;
  own->nextLevelXP = 10;
  ClientLogic::ClientPlayerList.push_back(own);
  steps(6, kFrame);
  ASSERT_TRUE(EncounterInterfaceHandler::getEncounterInterfaceHandlerSingleton()->levelUpButton->click());
  ASSERT_TRUE(LevelUpScreenController::isShown());
  pressBack();
  EXPECT_FALSE(LevelUpScreenController::isShown());
  EXPECT_FALSE(Application::isQuitRequested());
  // The next press, past the two seconds, quits.
  steps(4, kFrame);
  pressBack();
  EXPECT_TRUE(Application::isQuitRequested());
}

class BackKeyOnTheTitleScreen : public testing::EngineTest {};

TEST_F(BackKeyOnTheTitleScreen, LeavesTheApplicationThroughThePlatform) {
  Input::pressBackKey();
  step();
  EXPECT_FALSE(Application::isQuitRequested());
  GameObject::create("Close")->addComponent<AppCloseHandler>();
  step();
  EXPECT_FALSE(Application::isQuitRequested());
  Input::pressBackKey();
  step();
  EXPECT_TRUE(Application::isQuitRequested());
}

}  // namespace
}  // namespace meridian
