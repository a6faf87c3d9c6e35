// The client's items and abilities against the development server: the starting
// inventory the server gives a new character fills the inventory panel, and the
// first ability, pressed on the screen once the server reports the target in reach,
// hurts the monster.

#include <gtest/gtest.h>

#include <algorithm>

#include "app/end_to_end_test.h"
#include "assets/ability_assets.h"
#include "assets/encounter_screen_assets.h"
#include "assets/inventory_assets.h"
#include "core/client_logic.h"
#include "items/inventory_instance.h"
#include "items/inventory_panel_controller.h"
#include "platform/backends/simulated_location_service.h"
#include "platform/device/device_services.h"
#include "platform/drawing/renderer.h"
#include "platform/drawing/ui.h"
#include "platform/engine/application.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input.h"
#include "wire/text.h"
#include "world/character_instance.h"

namespace meridian {
namespace {

class ItemsEndToEnd : public testing::EndToEndTest {
 protected:
  void enterTheGame() {
    ASSERT_TRUE(framesUntil([] { return SceneManager::activeSceneName() == assets::kEncounter; })) << notices.str();
  }

  static Button& button(const std::string& name) {
    ObjectRef object = GameObject::find(name);
    if (!object || !object->getComponent<Button>()) throw MissingObjectError(name + " is not a button of the screen");
    return *object->getComponent<Button>();
  }

  static std::string slotText(const ObjectRef& slot) { return slot->getComponentInChildren<Text>()->text; }
};

TEST_F(ItemsEndToEnd, TheStartingInventoryFillsThePanelSortedWithTheEquippedMark) {
  enterTheGame();
  std::shared_ptr<InventoryInstance> inventory;
  ASSERT_TRUE(framesUntil([&] {
    inventory = ClientLogic::getPlayersInventoryInstance(ClientLogic::localPlayerInventoryUID);
    return inventory && inventory->Inventory.size() == 2;
  }));
  // The server lists the bread first; the panel goes by name.
  EXPECT_EQ(inventory->Inventory[0]->name, "Traveller's Bread");

  ASSERT_TRUE(button(assets::kInventoryButton).click());
  InventoryPanelController* panel = InventoryPanelController::InventoryPanelControllerSingleton;
  ASSERT_TRUE(panel && panel->isOpen);
  ASSERT_EQ(panel->inventoryButtons.size(), 35u);
  EXPECT_EQ(slotText(panel->inventoryButtons[0]), "(Equipped) Rusty Sword");
  EXPECT_EQ(slotText(panel->inventoryButtons[1]), "3 Traveller's Bread");
  EXPECT_EQ(slotText(panel->inventoryButtons[2]), "");

  // The back key closes the panel and leaves the game running.
  Input::pressBackKey();
  ASSERT_TRUE(framesUntil([&] { return !panel->isOpen; }, 1));
  EXPECT_TRUE(panel->inventoryButtons.empty());
  EXPECT_FALSE(Application::isQuitRequested());
}

TEST_F(ItemsEndToEnd, AMonsterHitWithTheFirstAbilityLosesHealthInTheServersNextReport) {
  enterTheGame();
  std::shared_ptr<MonsterInstance> monster;
  ASSERT_TRUE(framesUntil([&] {
    for (const auto& m : ClientLogic::ClientMonstersList) {
      if (m->attachedObject && m->HP > 0.0f) monster = m;
    }
    return monster != nullptr;
  }));
  ClientLogic* logic = ClientLogic::getClientLogicSingleton();
  logic->setCurrentObjectSelection(monster->attachedObject, false, true);

  // The phone walks to the monster; the strike counts down once the server reports
  // it within reach.
  auto location = std::dynamic_pointer_cast<SimulatedLocationService>(DeviceServices::current().location);
  ASSERT_TRUE(location);
  Button& strike = button(std::string(assets::kAbilityButtonPrefix) + "0");
  EXPECT_FALSE(strike.canBePressed());
  ASSERT_TRUE(framesUntil([&] {
    location->setPosition({monster->latitude, monster->longitude});
    return strike.canBePressed();
  }));
  EXPECT_LT(logic->currentTargetDistance, 12.0f);

  const float before = monster->HP;
  ASSERT_TRUE(strike.click());
  EXPECT_FALSE(strike.canBePressed());

  ObjectRef damage;
  ASSERT_TRUE(framesUntil([&] { return (damage = GameObject::find("DamageText(Clone)")) != nullptr; }));
  const std::string shown = damage->getComponentInChildren<TextMesh>()->text;
  EXPECT_GT(text::parseInt32(shown), 0) << shown;
  const float height = damage->transform().localPosition().y;
  ASSERT_TRUE(framesUntil([] { return true; }, 1));
  ASSERT_TRUE(damage);
  EXPECT_GT(damage->transform().localPosition().y, height);

  // The notification already took the damage off the record: put it back, so that
  // only the server's next report can lower it again.
  monster->HP = before;
  ASSERT_TRUE(framesUntil([&] { return monster->HP < before; }));
  EXPECT_FLOAT_EQ(monster->HP, std::max(0.0f, before - static_cast<float>(text::parseInt32(shown))));
}

}  // namespace
}  // namespace meridian
