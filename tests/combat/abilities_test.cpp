#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/ability_assets.h"
#include "combat/encounter_input_logic.h"
#include "combat/rotate3.h"
#include "combat/ten_second_timeout.h"
#include "items/inventory_instance.h"
#include "net/client_socket_thread.h"
#include "platform/drawing/ui.h"
#include "platform/engine/game_object.h"
#include "server/protocol/commands.h"
#include "world/world_fixture.h"

namespace meridian {
namespace {

using Worker = NetworkInterface::ClientSocketThread;

// The encounter screen with its ability buttons, and a client whose player has a
// target the test chooses.
class Abilities : public testing::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    assets::registerEncounterScreenPrefabs();
    assets::mainCamera();
    assets::buildEncounterScreen();
    step();
  }

  // Works on a copy of the send queue and keeps only attacks, in sending order, so other queued
  // messages cannot upset the comparisons.
  static std::vector<std::string> attacks() {
    std::vector<std::string> sent;
    for (const std::string& t : Worker::SendQueue.CopyToArray()) {
      if (t.starts_with("PLAYERDOATTACK")) sent.push_back(t);
    }
    return sent;
  }
  // The record is a MonsterInstance even when it stands for a player; the two flags alone tell the
  // kinds apart in the message.
  void target(std::int64_t uid, bool isPlayer, bool isMonster) {
    auto record = std::make_shared<MonsterInstance>();
    record->UID = uid;
    record->isPlayer = isPlayer;
    record->isMonster = isMonster;
    logic->currentTarget = record;
  }
  // Needs the screen built by SetUp, since the result of the lookup is dereferenced directly.
  static GameObject& abilityButton(int ability) {
    return *GameObject::find(assets::kAbilityButtonPrefix + std::to_string(ability));
  }
};

TEST_F(Abilities, EachPressSendsOneAttackWithABlankAfterEveryValue) {
  // 4 and -1 lie just outside the abilities 0 to 3 pressed below, and neither may queue anything.
  EncounterInputLogic::handleAbilityButtonPress(4);
  EncounterInputLogic::handleAbilityButtonPress(-1);
  EXPECT_TRUE(attacks().empty());

  // No target is set yet, so this press goes out with UID -1 and both kind flags False.
  EncounterInputLogic::handleAbilityButtonPress(0);
  target(5012, false, true);
  EncounterInputLogic::handleAbilityButtonPress(2);
  target(77, true, false);
  EncounterInputLogic::handleAbilityButtonPress(3);
  const std::vector<std::string> sent = attacks();
  ASSERT_EQ(sent, (std::vector<std::string>{"PLAYERDOATTACK -1 True 0 False False ",
                                            "PLAYERDOATTACK 5012 False 2 False True ",
                                            "PLAYERDOATTACK 77 False 3 True False "}));
  // The server reads the same values.
  auto attack = std::get<server::protocol::Attack>(server::protocol::parseCommand(sent[1]));
  EXPECT_EQ(attack.targetUid, 5012);
  EXPECT_FALSE(attack.firstAbility);
  EXPECT_EQ(attack.ability, 2);
  EXPECT_FALSE(attack.targetIsPlayer);
  EXPECT_TRUE(attack.targetIsMonster);
}

TEST_F(Abilities, TheScreensButtonSendsItsAbilityAndStartsItsCooldown) {
  // These frames pass with a distance but no target, and the button must be pressable after them.
  logic->currentTargetDistance = 5.0f;
  steps(10);
  Button& button = *abilityButton(1).getComponent<Button>();
  ASSERT_TRUE(button.canBePressed());
  target(9, false, true);
  ASSERT_TRUE(button.click());
  EXPECT_EQ(attacks(), std::vector<std::string>{"PLAYERDOATTACK 9 False 1 False True "});
  EXPECT_FALSE(button.canBePressed());
  // No frame has run since the click, so the count is still its full 10 seconds.
  EXPECT_EQ(abilityButton(1).getComponent<TenSecondTimeout>()->timeLeft, 10.0f);
}

// One cooldown on a button of its own, a quarter of a second a frame, so that the
// count falls on exact values.
class Cooldown : public testing::WorldTest {
 protected:
  static constexpr double kFrame = 0.25;

  void SetUp() override {
    WorldTest::SetUp();
    ObjectRef object = GameObject::create("Ability");
    button = &object->addComponent<Button>();
    cooldown = &object->addComponent<TenSecondTimeout>();
    spinner = &GameObject::create("Spinner")->addComponent<Rotate3>();
    cooldown->rotatie = spinner;
    cooldown->maxRange = 12.0f;
    step(kFrame);
  }

  // Plain pointers to components that belong to their game objects; the fixture never deletes
  // them.
  Button* button = nullptr;
  TenSecondTimeout* cooldown = nullptr;
  Rotate3* spinner = nullptr;
};

TEST_F(Cooldown, CountsOnlyWhileTheTargetIsNearerThanTheRangeAndFreesTheButtonPastZero) {
  logic->currentTargetDistance = 11.0f;
  // The button is disabled at once, before any frame runs; the first frame then takes 10 to 9.75,
  // and the spinner's speed is 1000 times that.
  cooldown->timeOut();
  EXPECT_FALSE(button->interactable);
  step(kFrame);
  EXPECT_EQ(cooldown->timeLeft, 9.75f);
  EXPECT_EQ(spinner->speed, 9750.0f);

  // At exactly the range the count holds where it is.
  logic->currentTargetDistance = 12.0f;
  steps(4, kFrame);
  EXPECT_EQ(cooldown->timeLeft, 9.75f);
  EXPECT_FALSE(button->interactable);

  logic->currentTargetDistance = 11.999f;
  // 39 frames of 0.25 use up the 9.75 exactly, yet reaching zero does not free the button; that
  // takes one more frame.
  steps(39, kFrame);
  EXPECT_EQ(cooldown->timeLeft, 0.0f);
  EXPECT_FALSE(button->interactable);
  step(kFrame);
  EXPECT_EQ(cooldown->timeLeft, 0.0f);
  EXPECT_TRUE(button->interactable);
  EXPECT_EQ(spinner->speed, 0.0f);
}

TEST_F(Cooldown, OutOfRangeTheCountIsRaisedToHalfASecond) {
  logic->currentTargetDistance = 5.0f;
  // In range one frame takes 0.45 to 0.2; out of range that is lifted to 0.5, while 3.0, already
  // above the floor, stays put.
  cooldown->timeLeft = 0.45f;
  step(kFrame);
  EXPECT_FLOAT_EQ(cooldown->timeLeft, 0.2f);
  logic->currentTargetDistance = 30.0f;
  step(kFrame);
  EXPECT_EQ(cooldown->timeLeft, 0.5f);
  EXPECT_FALSE(button->interactable);
  EXPECT_EQ(spinner->speed, 500.0f);
  cooldown->timeLeft = 3.0f;
  step(kFrame);
  EXPECT_EQ(cooldown->timeLeft, 3.0f);
}

TEST_F(Cooldown, ARequiredItemIsLookedForAndLeftAsTheServerSentIt) {
  logic->currentTargetDistance = 5.0f;
  cooldown->requiresItem = true;
  cooldown->itemRequired = "Arrow";
  // With no inventory to search, the missing item holds the count at half a second although the
  // target is in range.
  step(kFrame);
  EXPECT_EQ(cooldown->timeLeft, 0.5f);
  EXPECT_FALSE(button->interactable);

  ClientLogic::localPlayerInventoryUID = 40;
  auto inventory = std::make_shared<InventoryInstance>();
  inventory->inventoryUID = 40;
  auto arrows = std::make_shared<ItemInstance>();
  arrows->name = "Arrow";
  // A stack of zero counts as not having the item, so the next frame still holds at 0.5.
  arrows->itemCount = 0;
  inventory->Inventory.push_back(arrows);
  ClientLogic::ClientInventoryList.push_back(inventory);
  step(kFrame);
  EXPECT_EQ(cooldown->timeLeft, 0.5f);

  arrows->itemCount = 2;
  // Two frames bring 0.5 to zero and the third frees the button; the stack stays at 2 because the
  // cooldown does not spend the item.
  steps(3, kFrame);
  EXPECT_TRUE(button->interactable);
  EXPECT_EQ(arrows->itemCount, 2);
}

TEST_F(Abilities, TheSpinnerTurnsItsRingsSlowerAndDrawsThemTowardItsOwnTurn) {
  ObjectRef outer = GameObject::create("Spinner");
  auto& spinner = outer->addComponent<Rotate3>();
  spinner.i2 = GameObject::create("Ring2");
  spinner.i3 = GameObject::create("Ring3");
  spinner.speed = 100.0f;
  // Half a second at speed 100 turns the spinner 50 degrees, and the rings 0.66 and 0.33 of that.
  step(0.5);
  auto zTurn = [](const ObjectRef& o) { return o->transform().eulerAngles().z; };
  EXPECT_NEAR(zTurn(outer), 50.0f, 1e-3f);
  // 33 and 16.5 degrees of their own, then half a hundredth of the way toward 50.
  EXPECT_NEAR(zTurn(spinner.i2), 33.0f + 17.0f * 0.005f, 1e-3f);
  EXPECT_NEAR(zTurn(spinner.i3), 16.5f + 33.5f * 0.005f, 1e-2f);

  // Without both rings only the spinner turns.
  spinner.i3 = nullptr;
  const float ring = zTurn(spinner.i2);
  step(0.5);
  EXPECT_NEAR(zTurn(outer), 100.0f, 1e-3f);
  EXPECT_EQ(zTurn(spinner.i2), ring);
}

}  // namespace
}  // namespace meridian
