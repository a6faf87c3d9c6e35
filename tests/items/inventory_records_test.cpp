#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/client_logic.h"
#include "items/inventory_instance.h"
#include "items/inventory_panel_controller.h"
#include "items/item_instance.h"
#include "wire/text.h"
#include "world/world_fixture.h"

namespace meridian {
namespace {

namespace proto = server::protocol;

class InventoryRecords : public testing::WorldTest {
 protected:
  // The second value is the containing inventory's UID, so items built here claim to be in
  // inventory 3 whatever a later inventory message says.
  static proto::Item item(std::int64_t uid, const std::string& name, int count = 1, bool equipped = false) {
    return {uid, 3, count, name, "Crafting", equipped};
  }
  static proto::Inventory inventory(std::int64_t uid, std::vector<std::int64_t> stacks) {
    proto::Inventory inv;
    inv.uid = uid;
    inv.stacks = std::move(stacks);
    return inv;
  }
  void send(const proto::Item& i) { logic->dispatch(proto::itemLong(i)); }
  void send(const proto::Inventory& inv) { logic->dispatch(proto::inventoryLong(inv)); }

  static std::vector<std::int64_t> stacksOf(std::int64_t inventoryUid) {
    std::vector<std::int64_t> uids;
    for (const auto& stack : ClientLogic::getPlayersInventoryInstance(inventoryUid)->Inventory)
      uids.push_back(stack->UID);
    return uids;
  }
  static std::shared_ptr<ItemInstance> record(std::int64_t uid) {
    for (const auto& i : ClientLogic::ClientItemList) {
      if (i->UID == uid) return i;
    }
    return nullptr;
  }
  std::size_t countLines(const std::string& line) const { return log.count(line); }
};

TEST_F(InventoryRecords, ItemLongUpdatesTheHeldRecordInPlaceAndStoresACountOfZero) {
  send(item(7, "Ore", 3));
  send(inventory(3, {7}));
  // Held across the update so that the pointer comparison below proves the same object was
  // changed, not replaced by a new one.
  std::shared_ptr<ItemInstance> held = record(7);

  // Names container 9 although the stack sits in inventory 3: the UID field follows the message,
  // but the list and the object link stay with 3.
  proto::Item changed{7, 9, 0, "Iron Ore", "Ores", true};
  const std::string message = proto::itemLong(changed);
  logic->handleItemLongData(message);

  ASSERT_EQ(ClientLogic::ClientItemList.size(), 1u);
  EXPECT_EQ(record(7), held);
  EXPECT_EQ(held->itemCount, 0);
  EXPECT_EQ(held->name, "Iron Ore");
  EXPECT_EQ(held->itemTypeName, "Ores");
  EXPECT_TRUE(held->isEquipped);
  EXPECT_EQ(held->containingInventoryUID, 9);
  // The received type name is kept as text only; neither enum is derived from "Ores".
  EXPECT_EQ(held->itemType, ItemInstance::ItemType::ERROR);
  EXPECT_EQ(held->itemSubType, ItemInstance::ItemSubType::ERROR);
  // Only an inventory message moves a stack.
  EXPECT_EQ(held->getContainingInventoryObject(), ClientLogic::getPlayersInventoryInstance(3));
  EXPECT_EQ(stacksOf(3), std::vector<std::int64_t>{7});
  // Logged as one line: the received line feeds are escaped.
  EXPECT_TRUE(log.contains(LogLevel::Info, text::forLog(message)));
}

TEST_F(InventoryRecords, ABadItemLongChangesNothing) {
  send(item(7, "Ore", 3));
  // A valid change of count and name, so that a handler storing fields before it had read them all
  // would leave 5 or "Gold" behind. The variants spoil the equipped flag, spoil the count, or cut
  // the message short.
  const std::string good = proto::itemLong({7, 3, 5, "Gold", "Ores", false});
  for (const std::string& bad : {withLine(good, 6, "yes"), withLine(good, 3, "5.5"), firstLines(good, 6)}) {
    EXPECT_THROW(logic->handleItemLongData(bad), std::exception) << bad;
  }
  // An unreadable UID must not add a record either, so the list still has one entry.
  EXPECT_THROW(logic->handleItemLongData(withLine(proto::itemLong(item(8, "Ore")), 1, "eight")), std::exception);
  ASSERT_EQ(ClientLogic::ClientItemList.size(), 1u);
  EXPECT_EQ(record(7)->itemCount, 3);
  EXPECT_EQ(record(7)->name, "Ore");
}

TEST_F(InventoryRecords, InventoryLongReadsEveryFieldInItsOwnOrder) {
  proto::Inventory inv = inventory(12, {});
  inv.latitude = 47.5;
  inv.longitude = -8.25;
  // Three different UIDs, so that reading two owners in the wrong order would show.
  inv.owningFactionUid = 4;
  inv.owningNonPlayerUid = 5;
  inv.owningPlayerUid = 6;
  inv.ownedByFaction = true;
  inv.ownedByNonPlayer = false;
  inv.ownedByPlayer = true;
  inv.inWorldSpace = false;
  send(inv);
  std::shared_ptr<InventoryInstance> got = ClientLogic::getPlayersInventoryInstance(12);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->lat, 47.5);
  EXPECT_EQ(got->lon, -8.25);
  EXPECT_EQ(got->owningFactionUID, 4);
  EXPECT_EQ(got->owningNonPlayerUID, 5);
  EXPECT_EQ(got->owningPlayerUID, 6);
  EXPECT_TRUE(got->ownedByFaction);
  EXPECT_FALSE(got->ownedByNonPlayer);
  EXPECT_TRUE(got->ownedByPlayer);
  EXPECT_FALSE(got->InWorldSpace);
  EXPECT_FALSE(ClientLogic::getPlayersInventoryInstance(-1));
}

TEST_F(InventoryRecords, AStackNamedBeforeItsItemLongJoinsWithTheNextInventoryLong) {
  send(item(8, "Herb"));
  send(inventory(3, {7, 8}));
  // Stack 7 has no record yet and is skipped without a placeholder.
  EXPECT_EQ(stacksOf(3), std::vector<std::int64_t>{8});
  EXPECT_EQ(countLines("Inventory Updated. 1 stacks contained."), 1u);
  EXPECT_EQ(countLines("Inventory Updated. 2 stacks contained."), 0u);

  send(item(7, "Ore"));
  // The late item message names inventory 3 as its container, but that alone does not add it to
  // the list.
  EXPECT_EQ(stacksOf(3), std::vector<std::int64_t>{8});
  send(inventory(3, {7, 8}));
  EXPECT_EQ(stacksOf(3), (std::vector<std::int64_t>{7, 8}));
  EXPECT_EQ(countLines("Inventory Updated. 2 stacks contained."), 1u);
}

TEST_F(InventoryRecords, EachInventoryLongReplacesTheListAsAWhole) {
  send(item(7, "Ore"));
  send(item(8, "Herb"));
  send(inventory(3, {7, 8}));

  // Naming 7 twice leaves it once, where it was named last; the count is logged once.
  log.clear();
  send(inventory(3, {7, 8, 7}));
  EXPECT_EQ(stacksOf(3), (std::vector<std::int64_t>{8, 7}));
  EXPECT_EQ(countLines("Inventory Updated. 1 stacks contained."), 0u);
  EXPECT_EQ(countLines("Inventory Updated. 2 stacks contained."), 1u);

  // N = 0 empties it; the stacks still point at the inventory.
  send(inventory(3, {}));
  EXPECT_TRUE(stacksOf(3).empty());
  EXPECT_EQ(record(7)->getContainingInventoryObject(), ClientLogic::getPlayersInventoryInstance(3));
  ASSERT_EQ(ClientLogic::ClientInventoryList.size(), 1u);
}

TEST_F(InventoryRecords, AStackNamedByAnotherInventoryMovesThere) {
  send(item(7, "Ore"));
  send(item(8, "Herb"));
  send(inventory(3, {7, 8}));
  send(inventory(4, {8}));
  // A stack is in one list at a time, so joining inventory 4 takes it out of 3 without a new
  // message for 3.
  EXPECT_EQ(stacksOf(3), std::vector<std::int64_t>{7});
  EXPECT_EQ(stacksOf(4), std::vector<std::int64_t>{8});
  EXPECT_EQ(record(8)->containingInventoryUID, 4);
  EXPECT_EQ(record(8)->getContainingInventoryObject(), ClientLogic::getPlayersInventoryInstance(4));
}

TEST_F(InventoryRecords, OneMessageMovesStacksFromSeveralInventoriesWithOneLine) {
  for (std::int64_t uid = 1; uid <= 6; ++uid) send(item(uid, "Herb"));
  send(inventory(10, {1, 2, 3}));
  send(inventory(11, {4, 5}));
  send(inventory(12, {6}));
  log.clear();
  send(inventory(12, {2, 4, 99, 2, 5, 4}));
  EXPECT_EQ(stacksOf(12), (std::vector<std::int64_t>{2, 5, 4}));
  EXPECT_EQ(stacksOf(10), (std::vector<std::int64_t>{1, 3}));
  EXPECT_TRUE(stacksOf(11).empty());
  for (std::int64_t uid : {2, 4, 5}) EXPECT_EQ(record(uid)->containingInventoryUID, 12) << uid;
  EXPECT_EQ(record(1)->containingInventoryUID, 10);
  EXPECT_EQ(record(2)->getContainingInventoryObject(), ClientLogic::getPlayersInventoryInstance(12));
  // 6 was not named: out of the list, still pointing at it.
  EXPECT_EQ(record(6)->getContainingInventoryObject(), ClientLogic::getPlayersInventoryInstance(12));
  EXPECT_EQ(countLines("Inventory Updated. 3 stacks contained."), 1u);
  EXPECT_EQ(log.lines().size(), 2u);  // the message itself and the summary

  // Stacks put in the list by other code than the handler are found as well.
  auto extra = std::make_shared<ItemInstance>();
  extra->UID = 40;
  ClientLogic::ClientItemList.push_back(extra);
  send(inventory(10, {40, 1}));
  EXPECT_EQ(stacksOf(10), (std::vector<std::int64_t>{40, 1}));
}

TEST_F(InventoryRecords, TheLastRecordWithTheUidTakesTheMessageAndTheFirstIsFound) {
  auto first = std::make_shared<InventoryInstance>();
  auto second = std::make_shared<InventoryInstance>();
  // With a doubled UID the message handler and the lookup choose different records. stacksOf(3)
  // would read the first one, so the test looks at both objects directly.
  first->inventoryUID = second->inventoryUID = 3;
  ClientLogic::ClientInventoryList = {first, second};
  send(item(7, "Ore"));
  send(inventory(3, {7}));
  EXPECT_TRUE(first->Inventory.empty());
  EXPECT_EQ(second->Inventory.size(), 1u);
  EXPECT_EQ(ClientLogic::getPlayersInventoryInstance(3), first);
}

TEST_F(InventoryRecords, ABadLineStopsAfterTheFieldsBeforeItAndTheEmptiedList) {
  send(item(7, "Ore"));
  send(inventory(3, {7}));
  proto::Inventory inv = inventory(3, {7});
  inv.latitude = 10;
  const std::string good = proto::inventoryLong(inv);
  EXPECT_THROW(logic->handleInventoryLongData(withLine(good, 11, "one")), text::ParseError);
  EXPECT_EQ(ClientLogic::getPlayersInventoryInstance(3)->lat, 10);
  EXPECT_TRUE(stacksOf(3).empty());
  // More stacks announced than listed: the ones before the missing line are in.
  EXPECT_THROW(logic->handleInventoryLongData(withLine(good, 11, "2")), text::ParseError);
  EXPECT_EQ(stacksOf(3), std::vector<std::int64_t>{7});
  // A new inventory's record stays with what was read.
  EXPECT_THROW(logic->handleInventoryLongData(withLine(proto::inventoryLong(inventory(5, {})), 9, "maybe")),
               text::ParseError);
  EXPECT_TRUE(ClientLogic::getPlayersInventoryInstance(5));
}

TEST_F(InventoryRecords, NamesSortInTheUsersLanguageNotByBytes) {
  std::vector<std::shared_ptr<ItemInstance>> items;
  for (const char* name : {"zinc", "fig", "épée", "Banana", "eagle", "apple", "Cherry"}) {
    items.push_back(std::make_shared<ItemInstance>());
    items.back()->name = name;
  }
  InventoryPanelController::SortItems(items);
  std::vector<std::string> names;
  for (const auto& i : items) names.push_back(i->name);
  // By bytes, "Banana" and "Cherry" would come before "apple", and "épée" after "zinc".
  EXPECT_EQ(names, (std::vector<std::string>{"apple", "Banana", "Cherry", "eagle", "épée", "fig", "zinc"}));

  ItemInstance a, b;
  a.name = b.name = "Axe";
  EXPECT_EQ(ItemInstance::CompareToByName(a, b), 0);
  b.name = "axe";
  // Case still decides between otherwise equal names, so only identical names compare as 0.
  // Swapping the arguments must flip the sign, or a sort would get contradictory answers.
  EXPECT_NE(ItemInstance::CompareToByName(a, b), 0);
  EXPECT_EQ(ItemInstance::CompareToByName(a, b), -ItemInstance::CompareToByName(b, a));
}

TEST(CollationLocale, TheFirstLocaleVariableSetWithoutEncodingOrModifier) {
  struct Case {
    const char *lcAll, *lcCollate, *lang;
    std::string locale;
  };
  // LC_ALL goes before LC_COLLATE, and that before LANG; an empty value counts as unset, so ""
  // falls through to sv_SE@euro. C and POSIX count as set and give an empty locale: "C.UTF-8" does
  // not fall through to sv_SE.
  for (const Case& c : {Case{nullptr, nullptr, "de_DE.UTF-8", "de_DE"}, Case{"", "sv_SE@euro", "en_US", "sv_SE"},
                        Case{"fr_CA.UTF-8@x", "sv_SE", "en_US", "fr_CA"}, Case{"C.UTF-8", "sv_SE", nullptr, ""},
                        Case{nullptr, "POSIX", nullptr, ""}, Case{nullptr, nullptr, nullptr, ""}}) {
    // Null variables are printed as "-" because a null char pointer must not be streamed.
    EXPECT_EQ(ItemInstance::collationLocale(c.lcAll, c.lcCollate, c.lang), c.locale)
        << (c.lcAll ? c.lcAll : "-") << " " << (c.lcCollate ? c.lcCollate : "-") << " " << (c.lang ? c.lang : "-");
  }
}

}  // namespace
}  // namespace meridian
