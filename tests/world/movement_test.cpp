#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include "platform/physics/collider.h"
#include "world/monster_movement_interpolation.h"
#include "world/player_movement_interpolation.h"
#include "world/world_fixture.h"

namespace meridian {
namespace {

namespace proto = server::protocol;
constexpr double kMovementFrame = 1.0 / 15.0;

class Movement : public testing::WorldTest {
 protected:
  // A monster the client knows, standing at the origin, reported at (east, 0, north).
  std::shared_ptr<MonsterInstance> monsterHeadingFor(double east, double north, float hp = 40.0f, int loot = 0) {
    // The first report has to be at the origin because creation places the object at once. The
    // second changes only the smoother's target, leaving a distance to walk.
    proto::MonsterLong m = monster(5);
    m.hp = hp;
    m.inventoryStackCount = loot;
    logic->handleMonsterLongData(proto::monsterLong(m));
    m.longitude = east / 110000.0;
    m.latitude = north / 110000.0;
    logic->handleMonsterLongData(proto::monsterLong(m));
    return ClientLogic::getMonsterInstance(5);
  }
  static glm::vec3 at(const std::shared_ptr<CharacterInstance>& c) { return c->attachedObject->transform().position(); }
};

TEST_F(Movement, AMonsterWalksTenMetresInAboutTenSecondsThenJittersWithinAStep) {
  std::shared_ptr<MonsterInstance> m = monsterHeadingFor(10.0, 0.0);
  // Each frame covers 1/15 m, so 140 frames give 9.33 m and 150 give the full 10 m. The step has a
  // fixed length, so afterwards the monster can overshoot by up to one step; z already matches its
  // target and never moves.
  steps(140);
  EXPECT_NEAR(at(m).x, 140.0f / 15.0f, 1e-3f);
  steps(10);
  EXPECT_NEAR(at(m).x, 10.0f, 1e-3f);
  for (int i = 0; i < 30; ++i) {
    step(kMovementFrame);
    EXPECT_NEAR(at(m).x, 10.0f, kMovementFrame + 1e-4f);
    EXPECT_EQ(at(m).z, 0.0f);
  }
}

TEST_F(Movement, AMonsterUnreportedForMoreThanTwoMinutesLosesItsDisplayObject) {
  std::shared_ptr<MonsterInstance> m = monsterHeadingFor(0.0, 0.0);
  clock().advance(120.0 - kMovementFrame);
  step(kMovementFrame);
  ASSERT_TRUE(m->attachedObject) << "at 120 s it stays";
  clock().advance(0.1 - kMovementFrame);
  step(kMovementFrame);
  EXPECT_FALSE(m->attachedObject);
  EXPECT_TRUE(GameObject::find("DeathParticles(Clone)"));
  EXPECT_EQ(ClientLogic::getMonsterInstance(5), m) << "the record stays known";

  // Reported again, it shows again where it is reported, and stays while reports come.
  GameObject::destroy(GameObject::find("DeathParticles(Clone)"));
  step(kMovementFrame);
  proto::MonsterLong back = monster(5, 30.0, 40.0);
  back.height = 2.0;
  logic->handleMonsterLongData(proto::monsterLong(back));
  ASSERT_TRUE(m->attachedObject);
  glm::vec3 placed = at(m);
  EXPECT_FLOAT_EQ(placed.x, 30.0f);
  EXPECT_EQ(placed.y, 2.0f);
  EXPECT_FLOAT_EQ(placed.z, 40.0f);
  EXPECT_EQ(m->attachedObject->getComponent<MonsterMovementInterpolation>()->monsterInstanceData, m);
  steps(30);
  ASSERT_TRUE(m->attachedObject) << "it is not cleared away again";
  EXPECT_FALSE(GameObject::find("DeathParticles(Clone)"));
  EXPECT_NEAR(at(m).x, 30.0f, 1e-3f);
  EXPECT_EQ(ClientLogic::ClientMonstersList, std::vector<std::shared_ptr<MonsterInstance>>{m});
}

TEST_F(Movement, TheDeadAreClearedAwayUnlessTheyCarryLoot) {
  std::shared_ptr<MonsterInstance> looted = monsterHeadingFor(5.0, 0.0, 0.005f, 2);
  steps(3);
  ASSERT_TRUE(looted->attachedObject);
  EXPECT_GT(at(looted).x, 0.1f) << "a dead monster with loot keeps moving";

  looted->inventoryStackCount = 0;
  step(kMovementFrame);
  EXPECT_FALSE(looted->attachedObject);
  EXPECT_TRUE(ClientLogic::ClientMonstersList.empty());
  EXPECT_TRUE(GameObject::find("DeathParticles(Clone)"));

  // One that falls stays listed, dead, until the frame after its fall.
  std::shared_ptr<MonsterInstance> fallen = monsterHeadingFor(5.0, 0.0);
  step(kMovementFrame);
  fallen->HP = 0.0f;
  step(kMovementFrame);
  EXPECT_EQ(ClientLogic::getMonsterInstance(5), fallen);
  EXPECT_TRUE(fallen->attachedObject);
  step(kMovementFrame);
  EXPECT_FALSE(fallen->attachedObject);
  EXPECT_TRUE(ClientLogic::ClientMonstersList.empty());
}

TEST_F(Movement, AFarPlayerJumpsANearOneWalks) {
  logic->handlePlayerShortData(proto::playerShort(player(1)));
  logic->handlePlayerShortData(proto::playerShort(player(2)));
  // Both players were created at the origin, so these second reports leave gaps of 150 m and 50 m.
  // The first is closed in one frame, the second by a single 1/15 m step.
  logic->handlePlayerShortData(proto::playerShort(player(1, 150.0, 0.0)));
  logic->handlePlayerShortData(proto::playerShort(player(2, 50.0, 0.0)));
  step(kMovementFrame);
  EXPECT_NEAR(at(ClientLogic::getPlayerInstance(1)).x, 150.0f, 1e-4f);
  EXPECT_NEAR(at(ClientLogic::getPlayerInstance(2)).x, 1.0f / 15.0f, 1e-5f);
}

TEST_F(Movement, APlayerTurnsAThousandthOfTheWayAwayFromItsHeading) {
  // The smoother alone: the player's marker sets the object upright every frame.
  ObjectRef object = GameObject::create("Player");
  auto& smoother = object->addComponent<PlayerMovementInterpolation>();
  smoother.playerInstanceData = std::make_shared<PlayerInstance>();
  smoother.playerInstanceData->heading = 90.0f;  // heading - 90 = 0: the present yaw
  step(kMovementFrame);
  EXPECT_NEAR(object->transform().eulerAngles().y, 0.0f, 1e-4f);

  // A thousandth of 10 degrees is 0.01, and turning away from the heading takes the yaw from 0 to
  // -0.01, which reads back as 359.99.
  smoother.playerInstanceData->heading = 100.0f;  // delta 10 degrees
  step(kMovementFrame);
  EXPECT_NEAR(object->transform().eulerAngles().y, 359.99f, 1e-3f);

  smoother.playerInstanceData = nullptr;
  step(kMovementFrame);
  EXPECT_TRUE(log.contains(LogLevel::Error, "player instance data was null"));
}

TEST_F(Movement, ObjectsStandOnTheLastGroundBelowThemAndKeepTheirHeightWithoutOne) {
  std::shared_ptr<MonsterInstance> m = monsterHeadingFor(0.0, 0.0);
  m->attachedObject->transform().setPosition({0.0f, 7.0f, 0.0f});
  step(kMovementFrame);
  EXPECT_NEAR(at(m).y, 7.0f, 1e-4f) << "nothing below";

  // Two grounds: the query lists the later one last. Markers are no ground.
  auto& low = GameObject::create("Low")->addComponent<BoxCollider>();
  // The top of this box is at -0.5 + 0.5 = 0 and that of the other at 2.5 + 0.5 = 3. The expected
  // height 3 therefore depends on creating the higher box second.
  low.center = {0.0f, -0.5f, 0.0f};
  low.size = {100.0f, 1.0f, 100.0f};
  auto& high = GameObject::create("High")->addComponent<BoxCollider>();
  high.center = {0.0f, 2.5f, 0.0f};
  high.size = {100.0f, 1.0f, 100.0f};
  // Down onto the ground, then within one step of it, like x and z.
  steps(2);
  EXPECT_NEAR(at(m).y, 3.0f, kMovementFrame + 1e-4f);
  EXPECT_EQ(m->attachedObject->getComponent<MonsterMovementInterpolation>()->latestPosition.y, 3.0f);
}

}  // namespace
}  // namespace meridian
