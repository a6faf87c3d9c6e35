#include "combat/level_up_screen_controller.h"

#include <gtest/gtest.h>

#include "assets/asset_builders.h"
#include "assets/encounter_screen_assets.h"
#include "core/client_logic.h"
#include "net/client_socket_thread.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input.h"
#include "screens/encounter_interface_handler.h"
#include "support/engine_test.h"
#include "world/character_instance.h"

namespace meridian {
namespace {

using Worker = NetworkInterface::ClientSocketThread;

// The encounter screen as the scene builds it, opened through its level-up button
// for a player with (10, 10, 10, 10) and more experience than the next level needs.
class LevelUpScreen : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    assets::mainCamera();
    assets::buildEncounterScreen();
    ClientLogic::localPlayerUID = 8;
    own = std::make_shared<PlayerInstance>();
    own->UID = 8;
    own->strength = own->agility = own->mind = own->vitality = 10;
    own->XP = 11;
    own->nextLevelXP = 10;
    ClientLogic::ClientPlayerList.push_back(own);
    // The level-up button is shown by a frame of the encounter screen that sees enough experience,
    // so this frame has to run before open() can click it.
    step();
    open();
  }

  // Also used to open the screen a second time. The controller pointer stays usable after closing,
  // because the screen is deactivated and not destroyed, and isOpen() relies on that.
  void open() {
    ASSERT_TRUE(levelUpButton().click());
    ObjectRef screen = GameObject::find(assets::kLevelUpScreen);
    ASSERT_TRUE(screen);
    controller = screen->getComponent<LevelUpScreenController>();
  }

  static Button& levelUpButton() {
    return *EncounterInterfaceHandler::getEncounterInterfaceHandlerSingleton()->levelUpButton;
  }
  // False means either that no object of this name was found or that its button refused the click.
  static bool press(const std::string& name) {
    ObjectRef object = GameObject::find(name);
    return object && object->getComponent<Button>()->click();
  }
  static bool spend(const char* attribute) { return press(std::string(attribute) + assets::kSpendSuffix); }
  static bool takeBack(const char* attribute) { return press(std::string(attribute) + assets::kTakeBackSuffix); }
  static std::string shown(const char* name) { return GameObject::find(name)->getComponent<Text>()->text; }
  bool isOpen() const { return controller->gameObject().activeSelf(); }
  // Copies the queue without emptying it, so repeated calls see the same commands.
  static std::vector<std::string> sent() { return Worker::SendQueue.CopyToArray(); }

  std::shared_ptr<PlayerInstance> own;
  LevelUpScreenController* controller = nullptr;
};

TEST_F(LevelUpScreen, OpensFromTheRecordWithFivePointsAndTheSixthPressIsIgnored) {
  EXPECT_TRUE(isOpen());
  EXPECT_EQ(shown(assets::kLevelUpPoints), "5");
  EXPECT_EQ(shown(assets::kLevelUpStrength), "10");
  EXPECT_FALSE(controller->Apply->canBePressed());
  // All six clicks return true: the button stays pressable with no points left, and it is the
  // controller that ignores the sixth.
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(spend(assets::kLevelUpStrength));
  EXPECT_EQ(controller->Strength, 15);
  EXPECT_EQ(controller->pointsAvail, 0);
  EXPECT_EQ(shown(assets::kLevelUpStrength), "15");
  EXPECT_EQ(shown(assets::kLevelUpPoints), "0");
  EXPECT_TRUE(controller->Apply->canBePressed());
  // The record itself is left alone.
  EXPECT_EQ(own->strength, 10);
}

// The value at opening is the floor. Agility at 10 gives no point back; Mind goes to 11 with 4
// points left, back to 10 with 5, and the second take-back changes neither.
TEST_F(LevelUpScreen, TakingBackStopsAtTheValueAtOpening) {
  takeBack(assets::kLevelUpAgility);
  EXPECT_EQ(controller->Agility, 10);
  EXPECT_EQ(controller->pointsAvail, 5);
  spend(assets::kLevelUpMind);
  takeBack(assets::kLevelUpMind);
  takeBack(assets::kLevelUpMind);
  EXPECT_EQ(controller->Mind, 10);
  EXPECT_EQ(controller->pointsAvail, 5);
  EXPECT_EQ(shown(assets::kLevelUpMind), "10");
}

TEST_F(LevelUpScreen, ApplyWithAPointLeftSendsNothingAndStaysOpen) {
  for (int i = 0; i < 4; ++i) spend(assets::kLevelUpVitality);
  EXPECT_FALSE(press(assets::kLevelUpApply));
  // Calls the handler directly, past the disabled button, to show that doIt checks the remaining
  // points itself.
  controller->doIt();
  EXPECT_TRUE(sent().empty());
  EXPECT_TRUE(isOpen());
}

TEST_F(LevelUpScreen, ApplySendsTheNewTotalsAndCloses) {
  for (int i = 0; i < 3; ++i) spend(assets::kLevelUpStrength);
  for (int i = 0; i < 2; ++i) spend(assets::kLevelUpVitality);
  EXPECT_TRUE(press(assets::kLevelUpApply));
  // Totals, not increases, in the order strength, agility, mind, vitality: 10 + 3 and 10 + 2 for
  // the changed ones. The double blank and the trailing blank are part of the expected text.
  EXPECT_EQ(sent(), (std::vector<std::string>{"LEVELMEPLEASE  13 10 10 12 "}));
  EXPECT_FALSE(isOpen());
  EXPECT_FALSE(levelUpButton().enabled());
  // The encounter screen shows the button again while the experience still suffices.
  step();
  EXPECT_TRUE(levelUpButton().canBePressed());
}

TEST_F(LevelUpScreen, AnAttributeAtTheTopOfTheRangeKeepsItsValueAndThePoint) {
  own->strength = 2147483647;
  own->agility = 2147483646;
  open();
  EXPECT_TRUE(spend(assets::kLevelUpStrength));
  EXPECT_EQ(controller->Strength, 2147483647);
  EXPECT_EQ(controller->pointsAvail, 5);
  spend(assets::kLevelUpAgility);
  spend(assets::kLevelUpAgility);
  EXPECT_EQ(controller->Agility, 2147483647);
  EXPECT_EQ(controller->pointsAvail, 4);
  for (int i = 0; i < 4; ++i) spend(assets::kLevelUpMind);
  EXPECT_TRUE(press(assets::kLevelUpApply));
  EXPECT_EQ(sent(), (std::vector<std::string>{"LEVELMEPLEASE  2147483647 2147483647 14 10 "}));
}

// Opens again without closing first. The spent point (agility 11) is dropped, and the changed
// record supplies both the value and the new floor of 12.
TEST_F(LevelUpScreen, OpeningAgainStartsAfreshFromTheRecord) {
  spend(assets::kLevelUpAgility);
  own->agility = 12;
  open();
  EXPECT_EQ(controller->Agility, 12);
  EXPECT_EQ(controller->BaseAgility, 12);
  EXPECT_EQ(controller->pointsAvail, 5);
  EXPECT_EQ(shown(assets::kLevelUpAgility), "12");
}

TEST_F(LevelUpScreen, TheBackKeyClosesWithoutSending) {
  // All five points are spent, so applying would be possible; the empty queue then shows that the
  // back key discards even a complete choice.
  for (int i = 0; i < 5; ++i) spend(assets::kLevelUpStrength);
  step();
  Input::pressBackKey();
  step();
  EXPECT_FALSE(isOpen());
  EXPECT_FALSE(levelUpButton().enabled());
  EXPECT_TRUE(sent().empty());
  // Closed, it no longer reads the back key; the next opening drops the old choice.
  step();
  open();
  EXPECT_EQ(controller->Strength, 10);
}

TEST_F(LevelUpScreen, WithoutTheOwnRecordItStaysClosed) {
  // SetUp has already opened the screen, so it must be closed before the refusal to open can be
  // seen.
  Input::pressBackKey();
  step();
  ASSERT_FALSE(isOpen());
  ClientLogic::ClientPlayerList.clear();
  controller->updateForLevelingMenu();
  EXPECT_FALSE(isOpen());
  EXPECT_TRUE(log.contains(LogLevel::Error, "The level-up screen needs the record of the player's own character"));
}

}  // namespace
}  // namespace meridian
