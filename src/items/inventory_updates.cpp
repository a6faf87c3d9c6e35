// Item stacks and the inventories that hold them, told by the server with ITEMLONG
// and INVENTORYLONG. Records are never removed; an inventory's list is replaced as a
// whole by each INVENTORYLONG. Stacks are found by UID through ClientLogic::itemsByUID,
// so that a message costs time in proportion to its length, not to it times the items.

#include <algorithm>
#include <exception>
#include <unordered_map>
#include <unordered_set>

#include "core/client_logic.h"
#include "items/inventory_instance.h"
#include "items/item_index.h"
#include "items/item_instance.h"
#include "platform/engine/log.h"
#include "wire/message_forms.h"
#include "wire/text.h"

namespace meridian {
namespace {

using Stack = std::shared_ptr<ItemInstance>;

// Every naming of an INVENTORYLONG moves the stack out of the list it is in and
// appends it to the target's, which was emptied first. Done one naming at a time
// that walks lists for each; here in three passes with the same outcome: each stack
// leaves the other inventory it was in (its first place there), and the target holds
// every stack named once, where it was named last, in that order.
void moveIntoInventory(const std::shared_ptr<InventoryInstance>& target, const std::vector<const Stack*>& named) {
  std::unordered_map<InventoryInstance*, std::unordered_set<const ItemInstance*>> leaving;
  std::unordered_map<const ItemInstance*, std::size_t> lastNaming;
  lastNaming.reserve(named.size());
  for (std::size_t i = 0; i < named.size(); ++i) {
    const Stack& stack = *named[i];
    if (!lastNaming.contains(stack.get())) {
      // Its inventory before this message; once named it is the target's.
      std::shared_ptr<InventoryInstance> previous = stack->containingInventoryObject.lock();
      if (previous && previous != target) leaving[previous.get()].insert(stack.get());
    }
    lastNaming[stack.get()] = i;
  }
  for (auto& entry : leaving) {
    std::unordered_set<const ItemInstance*>& stacks = entry.second;
    std::erase_if(entry.first->Inventory, [&](const Stack& held) { return stacks.erase(held.get()) > 0; });
  }
  for (std::size_t i = 0; i < named.size(); ++i) {
    const Stack& stack = *named[i];
    stack->containingInventoryUID = target->inventoryUID;
    stack->containingInventoryObject = target;
    if (lastNaming[stack.get()] == i) target->Inventory.push_back(stack);
  }
}

}  // namespace

void ClientLogic::handleItemLongData(const std::string& incoming) {
  namespace field = wire::itemlong;
  const std::vector<std::string> lines = text::splitLines(incoming);
  auto item = std::make_shared<ItemInstance>();
  Log::info(text::forLog(incoming));
  // Everything is read before any list changes, so a bad message changes nothing.
  item->UID = text::parseInt64(text::line(lines, field::UID));
  item->containingInventoryUID = text::parseInt64(text::line(lines, field::containingInventoryUID));
  item->itemCount = text::parseInt32(text::line(lines, field::itemCount));
  item->name = text::line(lines, field::name);
  item->itemTypeName = text::line(lines, field::itemTypeName);
  item->isEquipped = text::parseBool(text::line(lines, field::isEquipped));

  const ItemIndex::Records* known = itemsByUID.find(ClientItemList, item->UID);
  if (!known) {
    ClientItemList.push_back(item);
    itemsByUID.appended(ClientItemList, item);
    return;
  }
  for (const auto& held : *known) {
    // The stack keeps its inventory record and its place in that list until an
    // INVENTORYLONG says otherwise.
    held->containingInventoryUID = item->containingInventoryUID;
    held->itemCount = item->itemCount;
    held->name = item->name;
    held->itemTypeName = item->itemTypeName;
    held->isEquipped = item->isEquipped;
  }
}

void ClientLogic::handleInventoryLongData(const std::string& incoming) {
  namespace field = wire::inventorylong;
  const std::vector<std::string> lines = text::splitLines(incoming);
  const std::int64_t uid = text::parseInt64(text::line(lines, field::inventoryUID));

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
  target->lat = text::parseDouble(text::line(lines, field::lat));
  target->lon = text::parseDouble(text::line(lines, field::lon));
  target->owningFactionUID = text::parseInt64(text::line(lines, field::owningFactionUID));
  target->owningNonPlayerUID = text::parseInt64(text::line(lines, field::owningNonPlayerUID));
  target->owningPlayerUID = text::parseInt64(text::line(lines, field::owningPlayerUID));
  target->ownedByFaction = text::parseBool(text::line(lines, field::ownedByFaction));
  target->ownedByNonPlayer = text::parseBool(text::line(lines, field::ownedByNonPlayer));
  target->ownedByPlayer = text::parseBool(text::line(lines, field::ownedByPlayer));
  target->InWorldSpace = text::parseBool(text::line(lines, field::InWorldSpace));

  // Stacks this message does not name leave the list but keep pointing at the inventory.
  target->Inventory.clear();
  const std::int32_t count = text::parseInt32(text::line(lines, field::stackCount));
  if (count <= 0) return;
  const std::int64_t last = static_cast<std::int64_t>(field::stackCount) + count;
  // The stacks named, a UID's records in list order, up to a line that does not read:
  // those before it still move, as they would have one by one.
  std::vector<const Stack*> named;
  named.reserve(std::min(lines.size(), static_cast<std::size_t>(count)));
  std::exception_ptr fault;
  try {
    for (auto index = static_cast<std::int64_t>(field::firstStack); index <= last; ++index) {
      const std::int64_t itemUid = text::parseInt64(text::line(lines, static_cast<std::size_t>(index)));
      // A stack whose ITEMLONG has not come yet is left out until the next message.
      if (const ItemIndex::Records* records = itemsByUID.find(ClientItemList, itemUid)) {
        for (const Stack& record : *records) named.push_back(&record);
      }
    }
  } catch (const text::ParseError&) {
    fault = std::current_exception();
  }
  moveIntoInventory(target, named);
  // One line for the message, where each stack had one.
  if (!named.empty()) {
    Log::info("Inventory Updated. " + text::formatInt(static_cast<std::int64_t>(target->Inventory.size())) +
              " stacks contained.");
  }
  if (fault) std::rethrow_exception(fault);
}

std::shared_ptr<InventoryInstance> ClientLogic::getPlayersInventoryInstance(std::int64_t inventoryUID) {
  for (const auto& inventory : ClientInventoryList) {
    if (inventory->inventoryUID == inventoryUID) return inventory;
  }
  return nullptr;
}

}  // namespace meridian
