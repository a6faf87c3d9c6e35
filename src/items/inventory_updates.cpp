// Item stacks and the inventories that hold them, told by the server with ITEMLONG
// and INVENTORYLONG. Records are never removed; an inventory's list is replaced as a
// whole by each INVENTORYLONG.

#include <algorithm>

#include "core/client_logic.h"
#include "core/text.h"
#include "items/inventory_instance.h"
#include "items/item_instance.h"
#include "platform/log.h"

namespace meridian {

void ClientLogic::handleItemLongData(const std::string& incoming) {
  const std::vector<std::string> lines = text::splitLines(incoming);
  auto item = std::make_shared<ItemInstance>();
  Log::info(text::forLog(incoming));
  // Everything is read before any list changes, so a bad message changes nothing.
  item->UID = text::parseInt64(text::line(lines, 1));
  item->containingInventoryUID = text::parseInt64(text::line(lines, 2));
  item->itemCount = text::parseInt32(text::line(lines, 3));
  item->name = text::line(lines, 4);
  item->itemTypeName = text::line(lines, 5);
  item->isEquipped = text::parseBool(text::line(lines, 6));

  bool known = false;
  for (const auto& held : ClientItemList) {
    if (held->UID != item->UID) continue;
    // The stack keeps its inventory record and its place in that list until an
    // INVENTORYLONG says otherwise.
    held->containingInventoryUID = item->containingInventoryUID;
    held->itemCount = item->itemCount;
    held->name = item->name;
    held->itemTypeName = item->itemTypeName;
    held->isEquipped = item->isEquipped;
    known = true;
  }
  if (!known) ClientItemList.push_back(item);
}

void ClientLogic::handleInventoryLongData(const std::string& incoming) {
  const std::vector<std::string> lines = text::splitLines(incoming);
  const std::int64_t uid = text::parseInt64(text::line(lines, 1));

  std::shared_ptr<InventoryInstance> target;
  for (const auto& inventory : ClientInventoryList) {
    if (inventory->inventoryUID == uid) target = inventory;
  }
  if (!target) {
    target = std::make_shared<InventoryInstance>();
    ClientInventoryList.push_back(target);
  }
  Log::info(text::forLog(incoming));

  // The owner UIDs and flags come in the reverse of the record's order.
  target->inventoryUID = uid;
  target->lat = text::parseDouble(text::line(lines, 2));
  target->lon = text::parseDouble(text::line(lines, 3));
  target->owningFactionUID = text::parseInt64(text::line(lines, 4));
  target->owningNonPlayerUID = text::parseInt64(text::line(lines, 5));
  target->owningPlayerUID = text::parseInt64(text::line(lines, 6));
  target->ownedByFaction = text::parseBool(text::line(lines, 7));
  target->ownedByNonPlayer = text::parseBool(text::line(lines, 8));
  target->ownedByPlayer = text::parseBool(text::line(lines, 9));
  target->InWorldSpace = text::parseBool(text::line(lines, 10));

  // Stacks this message does not name leave the list but keep pointing at the inventory.
  target->Inventory.clear();
  const std::int32_t count = text::parseInt32(text::line(lines, 11));
  if (count <= 0) return;
  const std::int64_t last = 11 + static_cast<std::int64_t>(count);
  for (std::int64_t index = 12; index <= last; ++index) {
    const std::int64_t itemUid = text::parseInt64(text::line(lines, static_cast<std::size_t>(index)));
    // A stack whose ITEMLONG has not come yet is left out until the next message.
    for (const auto& item : ClientItemList) {
      if (item->UID != itemUid) continue;
      item->containingInventoryUID = target->inventoryUID;
      if (std::shared_ptr<InventoryInstance> previous = item->containingInventoryObject.lock()) {
        auto& stacks = previous->Inventory;
        if (auto at = std::find(stacks.begin(), stacks.end(), item); at != stacks.end()) stacks.erase(at);
      }
      item->containingInventoryObject = target;
      target->Inventory.push_back(item);
      Log::info("Inventory Updated. " + text::formatInt(static_cast<std::int64_t>(target->Inventory.size())) +
                " stacks contained.");
    }
  }
}

std::shared_ptr<InventoryInstance> ClientLogic::getPlayersInventoryInstance(std::int64_t inventoryUID) {
  for (const auto& inventory : ClientInventoryList) {
    if (inventory->inventoryUID == inventoryUID) return inventory;
  }
  return nullptr;
}

}  // namespace meridian
