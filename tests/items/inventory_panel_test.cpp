#include "items/inventory_panel_controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "assets/asset_builders.h"
#include "assets/inventory_assets.h"
#include "core/client_logic.h"
#include "items/inventory_button_handler.h"
#include "items/inventory_instance.h"
#include "items/item_instance.h"
#include "platform/drawing/ui.h"
#include "platform/engine/game_object.h"
#include "support/engine_test.h"

namespace meridian {
namespace {

constexpr Color kTransparent{0.0f, 0.0f, 0.0f, 0.0f};
constexpr Color kGrey{0.5f, 0.5f, 0.5f, 1.0f};
constexpr Color kWhite{1.0f, 1.0f, 1.0f, 1.0f};

// The encounter screen's panel, 900 by 700 so that the layout falls on whole
// numbers: columns 100 apart from x = 225, rows 100 apart from y = 140.
class InventoryPanel : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    assets::registerEncounterScreenPrefabs();
    assets::mainCamera();
    assets::buildEncounterScreen();
    // Has to equal own->inventoryUID below, since the panel finds the inventory to show by it; the
    // last test sets it to -1 to break that link.
    ClientLogic::localPlayerInventoryUID = 40;
    own = std::make_shared<InventoryInstance>();
    own->inventoryUID = 40;
    ClientLogic::ClientInventoryList.push_back(own);
    step();
    panel = InventoryPanelController::InventoryPanelControllerSingleton;
    ASSERT_TRUE(panel);
    // Set before any page is opened, as the expected layout depends on it: a slot is 90 wide, a
    // tenth of 900, and 87.5 high, an eighth of 700.
    panel->panelRectTransform->width = 900.0f;
    panel->panelRectTransform->height = 700.0f;
  }

  void hold(const std::string& name, int count = 1, bool equipped = false) {
    auto item = std::make_shared<ItemInstance>();
    item->name = name;
    item->itemCount = count;
    item->isEquipped = equipped;
    own->Inventory.push_back(item);
  }
  // "Stack 00" to "Stack <n-1>", held in a shuffled order.
  void holdNumbered(int n) {
    std::vector<std::string> names;
    // Zero padding makes order by name equal order by number: "Stack 09" sorts before "Stack 10",
    // where "Stack 9" would come after it.
    for (int i = 0; i < n; ++i) names.push_back(std::string("Stack ") + (i < 10 ? "0" : "") + std::to_string(i));
    // The fixed seed gives the same order on each run, so a failure can be repeated.
    std::shuffle(names.begin(), names.end(), std::mt19937(5));
    for (const auto& name : names) hold(name, 2);
  }

  std::string text(std::size_t slot) const {
    return panel->inventoryButtons.at(slot)->getComponentInChildren<Text>()->text;
  }
  Button& slotButton(std::size_t slot) const {
    return *panel->inventoryButtons.at(slot)->getComponent<InventoryButtonHandler>()->inventoryButton;
  }
  Color slotButtonColor(std::size_t slot) const { return slotButton(slot).gameObject().getComponent<Image>()->color; }
  bool isEmpty(std::size_t slot) const {
    return text(slot).empty() && !slotButton(slot).interactable && slotButtonColor(slot) == kTransparent;
  }
  Color pageColor(int page) const {
    return GameObject::find(assets::kInventoryPagePrefix + std::to_string(page))->getComponent<Image>()->color;
  }

  std::shared_ptr<InventoryInstance> own;
  InventoryPanelController* panel = nullptr;
};

TEST_F(InventoryPanel, AnEmptyInventoryShowsThirtyFiveEmptySlotsInRowsFromTheRight) {
  panel->changePageSelected(1);
  EXPECT_TRUE(panel->isOpen);
  EXPECT_TRUE(panel->panel->activeSelf());
  ASSERT_EQ(panel->inventoryButtons.size(), 35u);
  for (std::size_t slot = 0; slot < 35; ++slot) {
    const float r = static_cast<float>(slot / 7), c = static_cast<float>(slot % 7);
    const GameObject& object = *panel->inventoryButtons[slot];
    EXPECT_EQ(object.transform().parent(), &panel->panel->transform());
    EXPECT_EQ(object.transform().localPosition().x, 225.0f - 100.0f * c) << slot;
    EXPECT_EQ(object.transform().localPosition().y, 140.0f - 100.0f * r) << slot;
    const Image& background = *object.getComponent<Image>();
    EXPECT_EQ(background.color, (Color{1.0f, 1.0f, 1.0f, 0.5f}));
    EXPECT_EQ(background.width, 90.0f);
    EXPECT_EQ(background.height, 87.5f);
    EXPECT_TRUE(isEmpty(slot)) << slot;
  }
  // The page buttons stand one column to the right of the slots, level with the rows.
  for (int page = 1; page <= 5; ++page) {
    const glm::vec3 at =
        GameObject::find(assets::kInventoryPagePrefix + std::to_string(page))->transform().localPosition();
    EXPECT_EQ(at.x, 325.0f);
    EXPECT_EQ(at.y, 140.0f - 100.0f * static_cast<float>(page - 1));
  }
}

TEST_F(InventoryPanel, SlotTextsShowTheEquippedMarkAndCountsOtherThanOne) {
  hold("Axe", 1, true);
  hold("Bow", 2, true);
  hold("Cloak", 1, false);
  hold("Ore", 3, false);
  panel->changePageSelected(1);
  // The text is the mark, then the count unless it is 1, then a space and the name, so an
  // unequipped single Cloak starts with a space.
  EXPECT_EQ(text(0), "(Equipped) Axe");
  EXPECT_EQ(text(1), "(Equipped)2 Bow");
  EXPECT_EQ(text(2), " Cloak");
  EXPECT_EQ(text(3), "3 Ore");
  EXPECT_EQ(panel->inventoryButtons[0]->getComponentInChildren<Text>()->fontSize, 14);
  EXPECT_EQ(slotButtonColor(0), (Color{1.0f, 1.0f, 1.0f, 0.9f}));
  EXPECT_TRUE(slotButton(0).interactable);
  EXPECT_TRUE(isEmpty(4));
}

TEST_F(InventoryPanel, ThirtySixStacksFillPageOneByNameAndPageTwoHoldsTheLast) {
  holdNumbered(36);
  panel->changePageSelected(1);
  for (std::size_t slot = 0; slot < 35; ++slot) {
    EXPECT_EQ(text(slot), std::string("2 Stack ") + (slot < 10 ? "0" : "") + std::to_string(slot));
  }
  panel->changePageSelected(2);
  // The offset is the index of the page's first stack, (2 - 1) * 35.
  EXPECT_EQ(panel->offset, 35);
  ASSERT_EQ(panel->inventoryButtons.size(), 35u);
  EXPECT_EQ(text(0), "2 Stack 35");
  for (std::size_t slot = 1; slot < 35; ++slot) EXPECT_TRUE(isEmpty(slot)) << slot;
}

TEST_F(InventoryPanel, PageButtonsLightTheChosenPage) {
  struct Case {
    int page;
    std::int32_t offset;
    int lit;  // 0: none
  };
  holdNumbered(80);
  // Pages below 1 act as page 1. Page 6 has no button, so none is lit, yet its offset is still (6
  // - 1) * 35 = 175. For page 2000000000 the product exceeds 32 bits and the offset stops at the
  // largest std::int32_t instead of wrapping to a negative index. With 80 stacks, slot 0 is filled
  // at offset 70 and empty from offset 140 on.
  for (const Case& c : {Case{3, 70, 3}, Case{5, 140, 5}, Case{0, 0, 1}, Case{-4, 0, 1}, Case{6, 175, 0},
                        Case{2000000000, 2147483647, 0}}) {
    panel->changePageSelected(c.page);
    EXPECT_EQ(panel->offset, c.offset) << c.page;
    for (int page = 1; page <= 5; ++page) EXPECT_EQ(pageColor(page), page == c.lit ? kWhite : kGrey) << c.page;
    ASSERT_EQ(panel->inventoryButtons.size(), 35u);
    EXPECT_EQ(isEmpty(0), c.offset >= 80) << c.page;
  }
  panel->changePageSelected(3);
  EXPECT_EQ(text(0), "2 Stack 70");
  EXPECT_EQ(text(9), "2 Stack 79");
  EXPECT_TRUE(isEmpty(10));
}

TEST_F(InventoryPanel, ThePanelShowsTheInventoryAsItWasWhenOpened) {
  hold("Ore", 3);
  panel->changePageSelected(1);
  own->Inventory[0]->itemCount = 4;
  hold("Herb");
  EXPECT_EQ(text(0), "3 Ore");
  EXPECT_TRUE(isEmpty(1));

  // Copied first because closing empties the panel's own list; the copies then show that the slot
  // objects themselves are gone.
  std::vector<ObjectRef> slots = panel->inventoryButtons;
  panel->CloseInventory();
  EXPECT_FALSE(panel->isOpen);
  EXPECT_FALSE(panel->panel->activeSelf());
  EXPECT_TRUE(panel->inventoryButtons.empty());
  EXPECT_TRUE(std::none_of(slots.begin(), slots.end(), [](const ObjectRef& s) { return static_cast<bool>(s); }));

  // The screen's button opens it again at the page last chosen.
  Button& open = *GameObject::find(assets::kInventoryButton)->getComponent<Button>();
  ASSERT_TRUE(open.click());
  // Reopening reads the inventory afresh, so the added Herb sorts first and Ore has its new count.
  EXPECT_EQ(text(0), " Herb");
  EXPECT_EQ(text(1), "4 Ore");
  ASSERT_TRUE(open.click());
  EXPECT_FALSE(panel->isOpen);
}

TEST_F(InventoryPanel, WithoutTheOwnInventoryItLogsInvnullAndStaysOpenWithoutSlots) {
  ClientLogic::localPlayerInventoryUID = -1;
  panel->changePageSelected(1);
  EXPECT_TRUE(log.contains(LogLevel::Error, "invnull"));
  EXPECT_TRUE(panel->isOpen);
  EXPECT_TRUE(panel->inventoryButtons.empty());
  // The page buttons are placed even when no inventory is found: button 2 sits at 140 - 100 = 40.
  EXPECT_EQ(GameObject::find(assets::kInventoryPagePrefix + std::string("2"))->transform().localPosition().y, 40.0f);
}

}  // namespace
}  // namespace meridian
