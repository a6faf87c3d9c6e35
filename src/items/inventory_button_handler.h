#pragma once
// The component on each slot of the inventory panel. The panel uses only its
// button: an empty slot's button is made transparent and unpressable.

#include <memory>

#include "platform/drawing/ui.h"
#include "platform/engine/component.h"
#include "platform/engine/object_ref.h"

namespace meridian {

class InventoryPanelController;
class ItemInstance;

class InventoryButtonHandler : public Component {
 public:
  // --- set in the slot resource ---
  ComponentRef<InventoryPanelController> inventoryPanelController;
  ComponentRef<Button> inventoryButton;
  // Never filled: the slot shows its stack through its text alone.
  std::shared_ptr<ItemInstance> itemContained;
  ComponentRef<Image> inventoryButtonIconImage;
  ComponentRef<Image> inventoryButtonModifierImage;
};

}  // namespace meridian
