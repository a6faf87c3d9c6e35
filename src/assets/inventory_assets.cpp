// The inventory of the encounter screen: the button that opens it, the panel with its
// five page buttons, and the slot resource the panel builds its pages from.

#include <string>

#include "assets/asset_builders.h"
#include "assets/inventory_assets.h"
#include "combat/encounter_input_logic.h"
#include "items/inventory_button_handler.h"
#include "items/inventory_panel_controller.h"
#include "platform/drawing/ui.h"
#include "platform/engine/resources.h"
#include "wire/text.h"

namespace meridian::assets {
namespace {

// The panel's rectangle: nine columns' widths (seven of slots, one of page buttons
// and a margin) and seven rows' heights, as the layout divides it.
constexpr float kPanelWidth = 1260.0f;
constexpr float kPanelHeight = 700.0f;

void buildInventorySlot(GameObject& root) {
  ObjectRef self = root.ref();
  root.addComponent<Image>().sprite = "InventorySlot";
  auto& handler = root.addComponent<InventoryButtonHandler>();
  if (InventoryPanelController* panel = InventoryPanelController::InventoryPanelControllerSingleton) {
    handler.inventoryPanelController = panel;
  }
  ObjectRef buttonObject = child(self, "SlotButton");
  handler.inventoryButton = &buttonObject->addComponent<Button>();
  buttonObject->addComponent<Image>().sprite = "InventorySlotButton";
  Image& icon = widget<Image>(buttonObject, "SlotIcon");
  icon.color = {1.0f, 1.0f, 1.0f, 0.0f};
  handler.inventoryButtonIconImage = &icon;
  Image& modifier = widget<Image>(buttonObject, "SlotModifier");
  modifier.color = {1.0f, 1.0f, 1.0f, 0.0f};
  handler.inventoryButtonModifierImage = &modifier;
  Text& label = widget<Text>(self, "SlotText");
  label.fontSize = 12;
}

}  // namespace

void registerInventoryPrefabs() {
  Resources::registerPrefab(InventoryPanelController::kSlotPrefab, buildInventorySlot);
}

void buildInventoryPanel(const ObjectRef& screen) {
  ObjectRef holder = child(screen, kInventoryPanelController);
  auto& controller = holder->addComponent<InventoryPanelController>();
  ComponentRef<InventoryPanelController> ref(&controller);

  ObjectRef panel = child(holder, kInventoryPanel);
  auto& rectangle = panel->addComponent<Panel>();
  rectangle.x = -kPanelWidth / 2.0f;
  rectangle.y = -kPanelHeight / 2.0f;
  rectangle.width = kPanelWidth;
  rectangle.height = kPanelHeight;
  Image& background = panel->addComponent<Image>();
  background.sprite = "InventoryBackground";
  background.color = {0.0f, 0.0f, 0.0f, 0.6f};
  controller.panel = panel;
  controller.panelRectTransform = &rectangle;
  EncounterInputLogic::InventoryPanel = panel;

  ComponentRef<Button> InventoryPanelController::*pages[] = {
      &InventoryPanelController::page1Button, &InventoryPanelController::page2Button,
      &InventoryPanelController::page3Button, &InventoryPanelController::page4Button,
      &InventoryPanelController::page5Button};
  for (int page = 1; page <= InventoryPanelController::kPages; ++page) {
    ObjectRef object = child(panel, kInventoryPagePrefix + text::formatInt(page));
    Button& button = object->addComponent<Button>();
    // The first page is the one an opening shows until another is chosen.
    object->addComponent<Image>().color = page == 1 ? Color::white() : Color::grey();
    widget<Text>(object, "PageNumber").text = text::formatInt(page);
    button.onClick.push_back([ref, page] {
      if (ref) ref->changePageSelected(page);
    });
    controller.*pages[page - 1] = &button;
  }
  panel->setActive(false);

  Button& open = widget<Button>(screen, kInventoryButton);
  open.gameObject().addComponent<Image>().sprite = "InventoryButton";
  open.onClick.push_back([ref] {
    if (!ref) return;
    if (ref->isOpen) {
      ref->CloseInventory();
    } else {
      ref->OpenInventory();
    }
  });
}

}  // namespace meridian::assets
