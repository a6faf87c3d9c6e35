/*
 * Holds the client's player and monster records to their rules: what a new one contains, which one
 * a UID finds, and what is left after a despawn or a reset. Records enter the static lists
 * directly or through the logic's message handlers, and the static lookups read them back.
 */
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace meridian
