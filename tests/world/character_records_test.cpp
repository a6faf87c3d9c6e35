#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "core/record_bounds.h"

#include "world/world_fixture.h"

namespace meridian {
namespace {

class CharacterRecords : public testing::WorldTest {};

TEST_F(CharacterRecords, ANewRecordIsBlankButBlack) {
  MonsterInstance m;
  EXPECT_EQ(m.UID, 0);
  EXPECT_EQ(m.name, "");
  EXPECT_FALSE(m.attachedObject);
  EXPECT_EQ(m.position, glm::vec3(0.0f));
  EXPECT_EQ(m.HP, 0.0f);
  EXPECT_FALSE(m.isPlayer);
  EXPECT_EQ(m.colorInt, 0);
  EXPECT_EQ(m.inventoryStackCount, 0);
  EXPECT_EQ(m.objectColor, (Color{0.0f, 0.0f, 0.0f, 1.0f}));
}

TEST_F(CharacterRecords, LookupsFindTheFirstRecordOfAUid) {
  EXPECT_EQ(ClientLogic::getPlayerInstance(1), nullptr);
  EXPECT_EQ(ClientLogic::getMonsterInstance(1), nullptr);
  auto first = std::make_shared<PlayerInstance>();
  auto second = std::make_shared<PlayerInstance>();
  // Equal UIDs leave only the pointer to tell the two apart, so the lookup has to return the
  // earlier list entry.
  first->UID = second->UID = 4;
  ClientLogic::ClientPlayerList = {first, second};
  EXPECT_EQ(ClientLogic::getPlayerInstance(4), first);

  EXPECT_EQ(ClientLogic::getLocalPlayerReference(), nullptr) << "no character chosen yet";
  ClientLogic::localPlayerUID = 4;
  EXPECT_EQ(ClientLogic::getLocalPlayerReference(), first);
}

TEST_F(CharacterRecords, ARemovedMonsterStaysReadableForItsHolders) {
  logic->handleMonsterLongData(server::protocol::monsterLong(monster(9)));
  // Taken before the despawn: afterwards the lookup gives null, and the record is reached only
  // through this holder.
  logic->currentTarget = ClientLogic::getMonsterInstance(9);
  logic->handleMonsterDespawnedData(server::protocol::monsterDespawned(9));
  EXPECT_EQ(ClientLogic::getMonsterInstance(9), nullptr);
  EXPECT_EQ(&ClientLogic::getClientMonsterList(), &ClientLogic::ClientMonstersList);
  EXPECT_EQ(logic->currentTarget->UID, 9);
  EXPECT_EQ(logic->currentTarget->MAXHP, 40.0f);
}

TEST_F(CharacterRecords, TheResetEntryForgetsEveryRecord) {
  becomeLocalPlayer(player(1));
  logic->handleMonsterLongData(server::protocol::monsterLong(monster(9)));
  Engine::reset();
  EXPECT_TRUE(ClientLogic::ClientPlayerList.empty());
  EXPECT_TRUE(ClientLogic::ClientMonstersList.empty());
  // Not 0, which is the UID of a blank record.
  EXPECT_EQ(ClientLogic::localPlayerUID, -1);
}

// The lookups answer from an index kept beside each list, which the lists' writers
// never tell of their changes; after each kind of change the answer must still be
// the first record of the UID in list order, as a walk of the list finds it.
template <class T>
std::shared_ptr<T> walk(const std::vector<std::shared_ptr<T>>& list, std::int64_t id) {
  for (const auto& record : list) {
    if (record->UID == id) return record;
  }
  return nullptr;
}

template <class T>
std::shared_ptr<T> record(std::int64_t id, std::uint64_t lastReport = 0) {
  auto r = std::make_shared<T>();
  r->UID = id;
  r->lastReport = lastReport;
  return r;
}

template <class T>
void expectLookupsAsWalkAfterEachWriter(std::vector<std::shared_ptr<T>>& list,
                                        std::shared_ptr<T> (*lookup)(std::int64_t)) {
  using List = std::vector<std::shared_ptr<T>>;
  struct Case {
    const char* what;
    std::function<void(List&)> change;
  };
  const auto byUid = [](std::int64_t id) { return [id](const auto& r) { return r->UID == id; }; };
  const std::vector<Case> cases = {
      {"push_back", [](List& l) { l.push_back(record<T>(7)); }},
      {"push_back of a UID already there", [](List& l) { l.push_back(record<T>(3)); }},
      {"erase of the front", [](List& l) { l.erase(l.begin()); }},
      {"erase from the middle, then push_back",
       [](List& l) {
         l.erase(l.begin() + 2);
         l.push_back(record<T>(9));
       }},
      // The first 6 moves down to where the index last saw one, and a second comes in.
      {"erase, then push_back of the last UID again",
       [](List& l) {
         l.erase(l.begin());
         l.push_back(record<T>(6));
       }},
      {"erase_if", [](List& l) { std::erase_if(l, [](const auto& r) { return r->UID % 2 == 1; }); }},
      {"remove of one record", [&](List& l) { l.erase(std::remove_if(l.begin(), l.end(), byUid(4)), l.end()); }},
      {"clear", [](List& l) { l.clear(); }},
      {"clear and refill as long with other UIDs",
       [](List& l) {
         l.clear();
         for (std::int64_t id = 11; id <= 16; ++id) l.push_back(record<T>(id));
       }},
      {"assignment of a whole list",
       [](List& l) {
         l = {record<T>(5), record<T>(1), record<T>(5)};
       }},
      {"reversal", [](List& l) { std::reverse(l.begin(), l.end()); }},
      {"a second record of a UID, swapped to the front",
       [](List& l) {
         l.push_back(record<T>(2));
         std::swap(l.front(), l.back());
       }},
      {"an entry replaced", [](List& l) { l[2] = record<T>(8); }},
      {"the oldest dropped to keep within a bound",
       [](List& l) {
         records::keepWithin(
             l, 4, records::Kind::Monsters, [](const T&) { return false; }, [](const auto&) {});
       }},
      {"the reset", [](List&) { Engine::reset(); }},
  };
  // Each UID is asked first after the change, since any lookup may set the index right
  // for those after it.
  for (const Case& c : cases) {
    for (std::int64_t first = 0; first <= 17; ++first) {
      list.clear();
      lookup(0);  // the index has followed the list from empty
      for (std::int64_t id = 1; id <= 6; ++id) list.push_back(record<T>(id, static_cast<std::uint64_t>(10 - id)));
      for (std::int64_t id = 0; id <= 17; ++id) lookup(id);  // the index follows the list as it was
      c.change(list);
      EXPECT_EQ(lookup(first), walk(list, first)) << c.what << ", UID " << first << " asked first";
      for (std::int64_t id = 0; id <= 17; ++id) EXPECT_EQ(lookup(id), walk(list, id)) << c.what << ", UID " << id;
    }
  }
}

TEST_F(CharacterRecords, LookupsAnswerAsAWalkAfterEveryWriterOfTheLists) {
  expectLookupsAsWalkAfterEachWriter(ClientLogic::ClientMonstersList, &ClientLogic::getMonsterInstance);
  expectLookupsAsWalkAfterEachWriter(ClientLogic::ClientPlayerList, &ClientLogic::getPlayerInstance);
}

TEST_F(CharacterRecords, TheHandlersAddAndRemoveWhatTheLookupsFind) {
  for (std::int64_t id = 1; id <= 5; ++id) logic->handleMonsterLongData(server::protocol::monsterLong(monster(id)));
  const std::shared_ptr<MonsterInstance> third = ClientLogic::getMonsterInstance(3);
  ASSERT_NE(third, nullptr);
  logic->handleMonsterDespawnedData(server::protocol::monsterDespawned(2));
  EXPECT_EQ(ClientLogic::getMonsterInstance(2), nullptr);
  EXPECT_EQ(ClientLogic::getMonsterInstance(3), third) << "moved up the list by the despawn";
  logic->handleMonsterLongData(server::protocol::monsterLong(monster(2)));
  EXPECT_NE(ClientLogic::getMonsterInstance(2), nullptr);
  EXPECT_EQ(ClientLogic::ClientMonstersList.size(), 5u) << "an update is not a second record";
  for (std::int64_t id = 1; id <= 5; ++id) {
    EXPECT_EQ(ClientLogic::getMonsterInstance(id), walk(ClientLogic::ClientMonstersList, id)) << id;
  }
}

}  // namespace
}  // namespace meridian
