#include <gtest/gtest.h>

#include "world/player_movement_interpolation.h"
#include "world/world_fixture.h"

namespace meridian {
namespace {

namespace proto = server::protocol;
using proto::PlayerShort;
namespace ps = wire::playershort;

class PlayerUpdates : public testing::WorldTest {};

TEST_F(PlayerUpdates, FirstMessageCreatesOnePlacedRecordTheSecondMovesItsTarget) {
  PlayerShort p = player(7, 110.0, -55.0);
  p.height = 12.5;
  p.heading = 45;
  p.targetUid = 99;
  p.targetIsMonster = true;
  p.targetDistance = 17.5f;
  p.colorInt = 3;
  logic->handlePlayerShortData(proto::playerShort(p));

  ASSERT_EQ(ClientLogic::ClientPlayerList.size(), 1u);
  // The shared pointer is kept so that the checks after the second message look at this same
  // record, which must be updated in place and not replaced.
  std::shared_ptr<PlayerInstance> r = ClientLogic::ClientPlayerList[0];
  EXPECT_EQ(r->UID, 7);
  EXPECT_EQ(r->name, "Player7");
  EXPECT_FLOAT_EQ(r->position.x, 110.0f);
  EXPECT_FLOAT_EQ(r->position.z, -55.0f);
  EXPECT_EQ(r->position.y, 12.5f);
  EXPECT_EQ(r->velocity, glm::vec3(0.0f));
  EXPECT_EQ(r->CurrentTargetUID, 99);
  EXPECT_TRUE(r->currentTargetMonster);
  EXPECT_FALSE(r->currentTargetPlayer);
  EXPECT_EQ(r->heading, 45.0f);
  EXPECT_EQ(r->colorInt, 3);
  EXPECT_EQ(r->level, 3);
  EXPECT_EQ(r->nextLevelXP, 300);
  EXPECT_EQ(logic->currentTargetDistance, 17.5f);
  EXPECT_FALSE(r->isPlayer);
  EXPECT_EQ(r->objectColor, Color::black());
  ASSERT_TRUE(r->attachedObject);
  EXPECT_EQ(r->attachedObject->transform().position(), r->position);
  auto* smoother = r->attachedObject->getComponent<PlayerMovementInterpolation>();
  ASSERT_NE(smoother, nullptr);
  EXPECT_EQ(smoother->playerInstanceData, r);
  EXPECT_EQ(smoother->latestPosition, r->position);
  // The position is logged before and on handing it to the smoother.
  EXPECT_EQ(log.count("110 -55"), 2u);

  p = player(7, 220.0, 0.0);
  p.name = "Renamed";
  // A height unlike the first 12.5 is needed to show that a report for a known player does not
  // change it.
  p.height = 99;
  logic->handlePlayerShortData(proto::playerShort(p));
  ASSERT_EQ(ClientLogic::ClientPlayerList.size(), 1u);
  EXPECT_EQ(r->position.y, 12.5f) << "a known player keeps its height";
  EXPECT_FLOAT_EQ(smoother->latestPosition.x, 220.0f);
  EXPECT_FLOAT_EQ(smoother->latestPosition.z, 0.0f);
  EXPECT_EQ(r->attachedObject->name(), "Renamed");
  EXPECT_EQ(smoother->velocity, glm::vec3(0.0f));
}

TEST_F(PlayerUpdates, PositionIsInTheLocalFrameAroundTheOrigin) {
  LocationTracking::startingLatitude = 47.0;
  LocationTracking::startingLongitude = 8.0;
  PlayerShort p = player(1);
  p.latitude = 47.0;
  // 0.001 degrees east of the origin at 110000 m per degree is 110 m. The latitude equals the
  // origin's, so z is exactly 0, while x needs a tolerance because 8.001 - 8.0 is rounded.
  p.longitude = 8.001;
  logic->handlePlayerShortData(proto::playerShort(p));
  EXPECT_NEAR(ClientLogic::ClientPlayerList[0]->position.x, 110.0f, 1e-3f);
  EXPECT_EQ(ClientLogic::ClientPlayerList[0]->position.z, 0.0f);
}

TEST_F(PlayerUpdates, AnyMessageSetsTheTargetDistance) {
  becomeLocalPlayer(player(1));
  PlayerShort other = player(2);
  // There is a single target distance in ClientLogic, not one per player, so a report about player
  // 2 overwrites it even though player 1 is the local one.
  other.targetDistance = 4.25f;
  logic->handlePlayerShortData(proto::playerShort(other));
  EXPECT_EQ(logic->currentTargetDistance, 4.25f);
}

TEST_F(PlayerUpdates, BooleansReadInAnyCaseOtherWordsFail) {
  const std::string message = proto::playerShort(player(5));
  for (const char* word : {"true", "TRUE", "True", " tRuE "}) {
    logic->handlePlayerShortData(withLine(message, ps::currentTargetPlayer, word));
    EXPECT_TRUE(ClientLogic::getPlayerInstance(5)->currentTargetPlayer) << word;
  }
  for (const char* word : {"1", "yes", "Truth", ""}) {
    EXPECT_THROW(logic->handlePlayerShortData(withLine(message, ps::currentTargetPlayer, word)), text::ParseError)
        << word;
  }
}

TEST_F(PlayerUpdates, ABadPositionChangesNothing) {
  EXPECT_THROW(logic->handlePlayerShortData(withLine(proto::playerShort(player(5)), ps::height, "high")),
               text::ParseError);
  EXPECT_TRUE(ClientLogic::ClientPlayerList.empty());
}

TEST_F(PlayerUpdates, APartialFirstMessageIsCompletedByTheNextGoodOne) {
  PlayerShort p = player(5, 10, 20);
  p.level = 9;
  // Fails at the level: the record exists, partly filled, without a display object.
  EXPECT_THROW(logic->handlePlayerShortData(withLine(proto::playerShort(p), ps::level, "nine")), text::ParseError);
  ASSERT_EQ(ClientLogic::ClientPlayerList.size(), 1u);
  std::shared_ptr<PlayerInstance> r = ClientLogic::ClientPlayerList[0];
  EXPECT_EQ(r->HP, 100.0f);
  EXPECT_EQ(r->level, 0);
  EXPECT_FALSE(r->attachedObject);

  logic->handlePlayerShortData(proto::playerShort(p));
  EXPECT_EQ(ClientLogic::ClientPlayerList.size(), 1u);
  EXPECT_EQ(r->level, 9);
  ASSERT_TRUE(r->attachedObject);
  EXPECT_TRUE(log.contains(LogLevel::Info, "mx was null and created, bug?"));
}

TEST_F(PlayerUpdates, ADestroyedDisplayObjectIsRecreatedUnplaced) {
  logic->handlePlayerShortData(proto::playerShort(player(5, 30, 40)));
  std::shared_ptr<PlayerInstance> r = ClientLogic::ClientPlayerList[0];
  // Destroying the object makes the record's reference test false, though the record stays in the
  // list. The next report must cope with that state.
  GameObject::destroy(r->attachedObject);
  EXPECT_FALSE(r->attachedObject);

  logic->handlePlayerShortData(proto::playerShort(player(5, 30, 40)));
  ASSERT_TRUE(r->attachedObject);
  // Unlike first creation, this path does not place the new object: it starts at the origin and
  // only the smoother's target is set to 30 m east.
  EXPECT_TRUE(log.contains(LogLevel::Info, "mx was null and created, bug?"));
  // Its smoother walks it into place.
  EXPECT_EQ(r->attachedObject->transform().position(), glm::vec3(0.0f));
  EXPECT_FLOAT_EQ(r->attachedObject->getComponent<PlayerMovementInterpolation>()->latestPosition.x, 30.0f);
}

TEST_F(PlayerUpdates, AShortMessageFails) {
  // Twenty-nine lines are too few for a player message, and the handler must throw instead of
  // filling the rest with defaults.
  EXPECT_THROW(logic->handlePlayerShortData(firstLines(proto::playerShort(player(5)), 29)), text::ParseError);
}

}  // namespace
}  // namespace meridian
