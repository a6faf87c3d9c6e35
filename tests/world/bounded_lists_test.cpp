// A server that keeps sending new ids: the monsters and players told of longest ago
// go beyond the bounds, with their markers; the target and the player's own
// character stay.

#include <gtest/gtest.h>

#include "core/record_bounds.h"
#include "world/world_fixture.h"

namespace meridian {
namespace {

using testing::WorldTest;
namespace proto = server::protocol;

class BoundedLists : public WorldTest {
 protected:
  static std::vector<std::int64_t> uids(const auto& list) {
    std::vector<std::int64_t> out;
    for (const auto& record : list) out.push_back(record->UID);
    return out;
  }
};

TEST_F(BoundedLists, MonstersToldOfLongestAgoGoWithTheirMarkersAndTheTargetStays) {
  constexpr std::int64_t most = records::kMostMonsters;
  for (std::int64_t uid = 1; uid <= most; ++uid) logic->dispatch(proto::monsterLong(monster(uid)));
  logic->dispatch(proto::monsterLong(monster(1)));  // told of again: now the latest
  logic->currentTarget = ClientLogic::getMonsterInstance(2);
  const ObjectRef third = ClientLogic::getMonsterInstance(3)->attachedObject;
  ASSERT_TRUE(third);

  for (std::int64_t uid = most + 1; uid <= most + 3; ++uid) logic->dispatch(proto::monsterLong(monster(uid)));
  ASSERT_EQ(ClientLogic::ClientMonstersList.size(), static_cast<std::size_t>(most));
  for (std::int64_t gone : {3, 4, 5}) EXPECT_FALSE(ClientLogic::getMonsterInstance(gone)) << gone;
  for (std::int64_t kept : {std::int64_t{1}, std::int64_t{2}, std::int64_t{6}, most + 3})
    EXPECT_TRUE(ClientLogic::getMonsterInstance(kept)) << kept;
  // The rest keep the order in which they were first told of.
  const std::vector<std::int64_t> order = uids(ClientLogic::ClientMonstersList);
  EXPECT_EQ(std::vector<std::int64_t>(order.begin(), order.begin() + 3), (std::vector<std::int64_t>{1, 2, 6}));
  step();
  EXPECT_FALSE(third);
  EXPECT_EQ(log.count("The server told of more monsters than the 5000 kept: 1 dropped so far, those told of "
                      "longest ago"),
            1u);
}

TEST_F(BoundedLists, PlayersToldOfLongestAgoGoButNotTheOwnCharacterNorTheTarget) {
  constexpr std::int64_t most = records::kMostPlayers;
  becomeLocalPlayer(player(1));
  for (std::int64_t uid = 2; uid <= most; ++uid) logic->dispatch(proto::playerShort(player(uid)));
  logic->currentTarget = ClientLogic::getPlayerInstance(2);
  const ObjectRef fourth = ClientLogic::getPlayerInstance(4)->attachedObject;

  for (std::int64_t uid = most + 1; uid <= most + 2; ++uid) logic->dispatch(proto::playerShort(player(uid)));
  ASSERT_EQ(ClientLogic::ClientPlayerList.size(), static_cast<std::size_t>(most));
  for (std::int64_t gone : {3, 4}) EXPECT_FALSE(ClientLogic::getPlayerInstance(gone)) << gone;
  EXPECT_TRUE(ClientLogic::getLocalPlayerReference());
  EXPECT_TRUE(ClientLogic::getPlayerInstance(2));
  EXPECT_TRUE(ClientLogic::getPlayerInstance(most + 2));
  step();
  EXPECT_FALSE(fourth);

  // One told of again comes back as a new record at the end.
  logic->dispatch(proto::playerShort(player(3)));
  EXPECT_EQ(uids(ClientLogic::ClientPlayerList).back(), 3);
  EXPECT_EQ(ClientLogic::ClientPlayerList.size(), static_cast<std::size_t>(most));
}

}  // namespace
}  // namespace meridian
