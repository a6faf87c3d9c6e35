#pragma once
// The inventory panel of the encounter screen: the stacks of the player's own
// inventory sorted by name, 35 slots to a page, five pages. The slots are built from
// "Prefabs/InventoryItemPanel" at each opening and destroyed at closing, so the panel
// shows the inventory as it was when opened.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/drawing/ui.h"
#include "platform/engine/component.h"
#include "platform/engine/object_ref.h"

namespace meridian {

class ItemInstance;

class InventoryPanelController : public Component {
 public:
  static constexpr const char* kSlotPrefab = "Prefabs/InventoryItemPanel";
  static constexpr std::int32_t kRows = 5;
  static constexpr std::int32_t kColumns = 7;
  static constexpr std::int32_t kSlotsPerPage = kRows * kColumns;
  static constexpr std::int32_t kPages = 5;

  // --- set in the scene ---
  // Parent of the slots; shown while the panel is open.
  ObjectRef panel;
  // Its width and height set the layout.
  ComponentRef<Panel> panelRectTransform;

  // The slots of the open panel.
  std::vector<ObjectRef> inventoryButtons;
  // Index, in the sorted stacks, of the stack in the first slot.
  std::int32_t offset = 0;

  // --- set in the scene ---
  ComponentRef<Button> page1Button;
  ComponentRef<Button> page2Button;
  ComponentRef<Button> page3Button;
  ComponentRef<Button> page4Button;
  ComponentRef<Button> page5Button;

  static InventoryPanelController* InventoryPanelControllerSingleton;
  bool isOpen = false;

  // The page buttons' action: opens the panel at the page (1 to 5). A page below 1
  // is page 1; one above 5 shows empty slots and no page button lit.
  void changePageSelected(std::int32_t page);
  // Builds the slots for the current offset.
  void OpenInventory();
  // Removes the slots and hides the panel.
  void CloseInventory();
  // Sorts by ItemInstance::CompareToByName, in place; equal names in no fixed order.
  static std::vector<std::shared_ptr<ItemInstance>>& SortItems(std::vector<std::shared_ptr<ItemInstance>>& items);
  // What a slot says about its stack: the equipped mark, the count unless it is 1, the name.
  static std::string slotText(const ItemInstance& item);

  ~InventoryPanelController() override;
  static void resetClassState();

 protected:
  void start() override;

 private:
  std::array<ComponentRef<Button>, kPages> pageButtons() const;
};

}  // namespace meridian
