#include "items/inventory_panel_controller.h"

#include <algorithm>
#include <limits>

#include "core/client_logic.h"
#include "items/inventory_button_handler.h"
#include "items/inventory_instance.h"
#include "items/item_instance.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/resources.h"
#include "wire/text.h"

namespace meridian {

// Set by start() and again by each opening, so it names the panel started or opened last; null
// before that and after a reset.
InventoryPanelController* InventoryPanelController::InventoryPanelControllerSingleton = nullptr;

namespace {

[[maybe_unused]] const bool inventoryPanelControllerResetRegistered =
    Engine::addResetHook([] { InventoryPanelController::resetClassState(); });

constexpr Color kPageChosen{1.0f, 1.0f, 1.0f, 1.0f};
constexpr Color kPageOther{0.5f, 0.5f, 0.5f, 1.0f};
constexpr Color kSlotButton{1.0f, 1.0f, 1.0f, 0.9f};
constexpr Color kSlotBackground{1.0f, 1.0f, 1.0f, 0.5f};
constexpr Color kEmptySlotButton{0.0f, 0.0f, 0.0f, 0.0f};
constexpr int kSlotFontSize = 14;

// A widget's position relative to its parent's anchor; the depth stays.
void setAnchoredPosition(GameObject& object, float x, float y) {
  glm::vec3 at = object.transform().localPosition();
  object.transform().setLocalPosition({x, y, at.z});
}

Image* imageOf(const ComponentRef<Button>& button) {
  return button ? button->gameObject().getComponent<Image>() : nullptr;
}

void setImageColor(const ComponentRef<Button>& button, Color color) {
  if (Image* image = imageOf(button)) image->color = color;
}

}  // namespace

// Another panel may have taken the singleton since; the test keeps this destructor from clearing a
// pointer that is no longer its own.
InventoryPanelController::~InventoryPanelController() {
  if (InventoryPanelControllerSingleton == this) InventoryPanelControllerSingleton = nullptr;
}

void InventoryPanelController::resetClassState() { InventoryPanelControllerSingleton = nullptr; }

void InventoryPanelController::start() { InventoryPanelControllerSingleton = this; }

std::array<ComponentRef<Button>, InventoryPanelController::kPages> InventoryPanelController::pageButtons() const {
  return {page1Button, page2Button, page3Button, page4Button, page5Button};
}

void InventoryPanelController::changePageSelected(std::int32_t page) {
  // A page below the first has no stacks of its own to show: it is the first.
  page = std::max(page, 1);
  // Page 1 gives 0, page 2 gives 35. The product is taken in 64 bits because page has no upper
  // bound here: 100000000 gives 3499999965, which is cut to 2147483647 and so lies past the stacks
  // instead of wrapping to a negative index.
  const std::int64_t first = std::int64_t{kSlotsPerPage} * page - kSlotsPerPage;
  offset = static_cast<std::int32_t>(std::min<std::int64_t>(first, std::numeric_limits<std::int32_t>::max()));
  // offset must be set by now, since OpenInventory reads it, and the old slots go first or they
  // would stay beside the new ones.
  CloseInventory();
  OpenInventory();
  const auto buttons = pageButtons();
  for (const auto& button : buttons) setImageColor(button, kPageOther);
  if (page <= kPages) setImageColor(buttons[static_cast<std::size_t>(page - 1)], kPageChosen);
}

void InventoryPanelController::OpenInventory() {
  InventoryPanelControllerSingleton = this;
  isOpen = true;
  if (panel) panel->setActive(true);

  // Single precision throughout, left to right, as the layout was designed.
  const float W = panelRectTransform ? panelRectTransform->width : 0.0f;
  const float H = panelRectTransform ? panelRectTransform->height : 0.0f;
  const auto buttons = pageButtons();
  for (std::int32_t k = 1; k <= kPages; ++k) {
    if (const auto& button = buttons[static_cast<std::size_t>(k - 1)]) {
      setAnchoredPosition(button->gameObject(), W * 0.25f + W / 9.0f, H / 5.0f - static_cast<float>(k - 1) * H / 7.0f);
    }
  }

  std::shared_ptr<InventoryInstance> inventory =
      ClientLogic::getPlayersInventoryInstance(ClientLogic::localPlayerInventoryUID);
  if (!inventory) {
    Log::errorTrace("invnull");
    return;
  }
  std::vector<std::shared_ptr<ItemInstance>> sorted = inventory->Inventory;
  SortItems(sorted);
  const auto count = static_cast<std::int64_t>(sorted.size());

  std::int32_t shown = 0;
  // Row after row, each from the right: column 0 sits W/9 left of the page buttons,
  // and row r level with page button r + 1.
  for (std::int32_t r = 0; r < kRows; ++r) {
    for (std::int32_t c = 0; c < kColumns; ++c) {
      ObjectRef slot = Resources::instantiate(kSlotPrefab);
      if (!slot) {
        Log::error(std::string(kSlotPrefab) + " is not a resource");
        return;
      }
      if (panel) slot->transform().setParent(&panel->transform(), false);
      setAnchoredPosition(*slot, W * 0.25f - static_cast<float>(c) * W / 9.0f,
                          H / 5.0f - static_cast<float>(r) * H / 7.0f);
      Text* label = slot->getComponentInChildren<Text>();
      if (label) label->text.clear();
      if (Button* button = slot->getComponentInChildren<Button>()) {
        if (auto* image = button->gameObject().getComponent<Image>()) image->color = kSlotButton;
        if (auto* background = slot->getComponent<Image>()) {
          background->color = kSlotBackground;
          background->width = W / 10.0f;
          background->height = H * 0.125f;
        }
      }
      inventoryButtons.push_back(slot);

      const std::int64_t index = std::int64_t{shown} + offset;
      if (index >= 0 && index < count) {
        const ItemInstance& item = *sorted[static_cast<std::size_t>(index)];
        ++shown;
        if (label) {
          label->fontSize = kSlotFontSize;
          label->text = slotText(item);
        }
      } else {
        if (auto* handler = slot->getComponent<InventoryButtonHandler>(); handler && handler->inventoryButton) {
          setImageColor(handler->inventoryButton, kEmptySlotButton);
          handler->inventoryButton->interactable = false;
        }
      }
    }
  }
}

void InventoryPanelController::CloseInventory() {
  isOpen = false;
  for (const ObjectRef& slot : inventoryButtons) GameObject::destroy(slot);
  inventoryButtons.clear();
  if (panel) panel->setActive(false);
}

std::vector<std::shared_ptr<ItemInstance>>& InventoryPanelController::SortItems(
    std::vector<std::shared_ptr<ItemInstance>>& items) {
  std::sort(items.begin(), items.end(),
            [](const auto& x, const auto& y) { return ItemInstance::CompareToByName(*x, *y) < 0; });
  return items;
}

std::string InventoryPanelController::slotText(const ItemInstance& item) {
  const bool single = item.itemCount == 1;
  const std::string count = single ? std::string() : text::formatInt(item.itemCount);
  // For the name "Sword": one equipped gives "(Equipped) Sword", three equipped "(Equipped)3
  // Sword", one unequipped " Sword" with a leading blank, three unequipped "3 Sword".
  if (item.isEquipped) return single ? "(Equipped) " + item.name : "(Equipped)" + count + " " + item.name;
  return single ? " " + item.name : count + " " + item.name;
}

}  // namespace meridian
