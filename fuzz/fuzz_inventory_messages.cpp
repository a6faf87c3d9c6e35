// ITEMLONG and INVENTORYLONG, many stacks named at once, held to the plain reading of
// the messages: every naming walks the items, takes the stack out of the list it is
// in and appends it to the target's. That reading is kept here on a model of its own;
// after each message the client's lists and stacks must be the model's, whether the
// message was whole or broke off at a line that does not read.
//
// The input is a program: a byte below 64 is an ITEMLONG (then the stack's UID, its
// inventory, its count), any other an INVENTORYLONG for one of 8 inventories (then how
// many times the namings repeat, up to 64, and how many there are, each a byte naming
// one of 96 UIDs, a few of which no ITEMLONG ever makes); bits 3 and 4 of that byte
// break the message: a line left out at the end, a stack line that does not read, or
// a count of none. So 4 KB of input name up to a quarter of a million stacks.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/client_logic.h"
#include "items/inventory_instance.h"
#include "items/item_instance.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "wire/message_forms.h"
#include "wire/text.h"

namespace {

using namespace meridian;

constexpr int kInventories = 8;
constexpr int kUids = 96;
constexpr int kNamedUids = kUids + 8;  // some UIDs no ITEMLONG makes

struct Reader {
  const std::uint8_t* at;
  const std::uint8_t* end;
  bool empty() const { return at == end; }
  std::uint8_t take() { return at == end ? 0 : *at++; }
};

struct ModelItem {
  std::int64_t uid;
  std::int64_t containingUid = 0;
  int inventory = -1;  // index into Model::inventories, or none
};
struct ModelInventory {
  std::int64_t uid;
  std::vector<int> stacks;  // indexes into Model::items
};

// The messages read the plain way, one naming at a time.
struct Model {
  std::vector<ModelItem> items;
  std::vector<ModelInventory> inventories;

  void itemLong(const std::string& message) {
    namespace field = wire::itemlong;
    const std::vector<std::string> lines = text::splitLines(message);
    const std::int64_t uid = text::parseInt64(text::line(lines, field::UID));
    const std::int64_t inventory = text::parseInt64(text::line(lines, field::containingInventoryUID));
    text::parseInt32(text::line(lines, field::itemCount));
    text::line(lines, field::itemTypeName);
    text::parseBool(text::line(lines, field::isEquipped));
    for (ModelItem& item : items) {
      if (item.uid == uid) {
        item.containingUid = inventory;
        return;
      }
    }
    items.push_back({uid, inventory});
  }

  void inventoryLong(const std::string& message) {
    namespace field = wire::inventorylong;
    const std::vector<std::string> lines = text::splitLines(message);
    const std::int64_t uid = text::parseInt64(text::line(lines, field::inventoryUID));
    int target = -1;
    for (std::size_t i = 0; i < inventories.size(); ++i) {
      if (inventories[i].uid == uid) target = static_cast<int>(i);
    }
    if (target < 0) {
      inventories.push_back({uid, {}});
      target = static_cast<int>(inventories.size()) - 1;
    }
    text::parseDouble(text::line(lines, field::lat));
    text::parseDouble(text::line(lines, field::lon));
    for (std::size_t i = field::owningFactionUID; i <= field::owningPlayerUID; ++i) {
      text::parseInt64(text::line(lines, i));
    }
    for (std::size_t i = field::ownedByFaction; i <= field::InWorldSpace; ++i) text::parseBool(text::line(lines, i));
    inventories[target].stacks.clear();
    const std::int32_t count = text::parseInt32(text::line(lines, field::stackCount));
    const auto first = static_cast<std::int64_t>(field::firstStack);
    for (std::int64_t index = first; index < first + static_cast<std::int64_t>(count); ++index) {
      const std::int64_t itemUid = text::parseInt64(text::line(lines, static_cast<std::size_t>(index)));
      for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].uid != itemUid) continue;
        items[i].containingUid = uid;
        if (items[i].inventory >= 0) {
          std::vector<int>& previous = inventories[items[i].inventory].stacks;
          for (auto at = previous.begin(); at != previous.end(); ++at) {
            if (*at == static_cast<int>(i)) {
              previous.erase(at);
              break;
            }
          }
        }
        items[i].inventory = target;
        inventories[target].stacks.push_back(static_cast<int>(i));
      }
    }
  }
};

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "inventory messages: %s\n", what);
  std::abort();
}

void holdToModel(const Model& model) {
  const auto& items = ClientLogic::ClientItemList;
  const auto& inventories = ClientLogic::ClientInventoryList;
  if (items.size() != model.items.size()) fail("the item list differs");
  if (inventories.size() != model.inventories.size()) fail("the inventory list differs");
  for (std::size_t i = 0; i < items.size(); ++i) {
    const ModelItem& expected = model.items[i];
    if (items[i]->UID != expected.uid || items[i]->containingInventoryUID != expected.containingUid) {
      fail("a stack's UID or inventory UID differs");
    }
    const std::shared_ptr<InventoryInstance> in = items[i]->getContainingInventoryObject();
    if (expected.inventory < 0 ? in != nullptr : in != inventories[static_cast<std::size_t>(expected.inventory)]) {
      fail("a stack points at another inventory");
    }
  }
  for (std::size_t i = 0; i < inventories.size(); ++i) {
    const ModelInventory& expected = model.inventories[i];
    const auto& stacks = inventories[i]->Inventory;
    if (inventories[i]->inventoryUID != expected.uid || stacks.size() != expected.stacks.size()) {
      fail("an inventory's UID or size differs");
    }
    for (std::size_t s = 0; s < stacks.size(); ++s) {
      if (stacks[s] != items[static_cast<std::size_t>(expected.stacks[s])]) fail("an inventory's stacks differ");
    }
  }
}

std::string itemLong(Reader& in) {
  const std::int64_t uid = 1 + in.take() % kUids;
  const std::int64_t inventory = in.take() % kInventories;
  return std::string(wire::keyword::kItemLong) + " \n" + text::formatInt(uid) + "\n" + text::formatInt(inventory) +
         "\n" + text::formatInt(in.take()) + "\nHerb\nConsumable\nFalse";
}

std::string inventoryLong(std::uint8_t op, Reader& in) {
  const int repeat = 1 + in.take() % 64;
  const int count = in.take();
  std::vector<std::int64_t> named;
  for (int i = 0; i < count && !in.empty(); ++i) named.push_back(1 + in.take() % kNamedUids);
  std::string message = std::string(wire::keyword::kInventoryLong) + " \n" + text::formatInt(op % kInventories) +
                        "\n0\n0\n0\n0\n0\nFalse\nFalse\nTrue\nFalse\n";
  std::int64_t declared = static_cast<std::int64_t>(named.size()) * repeat;
  const int broken = (op >> 3) & 3;
  if (broken == 1) ++declared;  // one line more than there are
  if (broken == 3) declared = -(declared % 3);
  message += text::formatInt(declared);
  std::size_t line = 0;
  const std::size_t badLine = named.empty() ? 0 : named.size() * static_cast<std::size_t>(repeat) / 2;
  for (int r = 0; r < repeat; ++r) {
    for (std::int64_t uid : named) {
      message += "\n";
      message += broken == 2 && line++ == badLine ? "stack" : text::formatInt(uid);
    }
  }
  return message;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Log::setConsoleEnabled(false);
  Engine::reset();
  ClientLogic logic;
  Model model;
  Reader in{data, data + size};
  while (!in.empty()) {
    const std::uint8_t op = in.take();
    const bool item = op < 64;
    const std::string message = item ? itemLong(in) : inventoryLong(op, in);
    bool clientFailed = false, modelFailed = false;
    try {
      item ? logic.handleItemLongData(message) : logic.handleInventoryLongData(message);
    } catch (const text::ParseError&) {
      clientFailed = true;
    }
    try {
      item ? model.itemLong(message) : model.inventoryLong(message);
    } catch (const text::ParseError&) {
      modelFailed = true;
    }
    if (clientFailed != modelFailed) fail("the client and the plain reading disagree on whether the message reads");
    holdToModel(model);
  }
  Engine::reset();
  return 0;
}
