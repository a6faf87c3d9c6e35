#include <gtest/gtest.h>

#include <cmath>

#include "platform/drawing/renderer.h"
#include "world/monster_icon_behavior.h"
#include "world/monster_movement_interpolation.h"
#include "world/world_fixture.h"

namespace meridian {
namespace {

namespace proto = server::protocol;
namespace ml = wire::monsterlong;

class MonsterUpdates : public testing::WorldTest {
 protected:
  // Both accessors dereference the component at once, so they need a live attachedObject; after a
  // despawn they must not be called.
  static MonsterIconBehavior& marker(const std::shared_ptr<MonsterInstance>& m) {
    return *m->attachedObject->getComponent<MonsterIconBehavior>();
  }
  static MonsterMovementInterpolation& smoother(const std::shared_ptr<MonsterInstance>& m) {
    return *m->attachedObject->getComponent<MonsterMovementInterpolation>();
  }
  // A monster known to the client: created, then described once more.
  std::shared_ptr<MonsterInstance> known(const proto::MonsterLong& m) {
    // The first report creates the record and its object; the second takes the path for a known
    // monster, which shows the panel and fills the meters. One report alone would leave the panel
    // hidden.
    logic->handleMonsterLongData(proto::monsterLong(m));
    logic->handleMonsterLongData(proto::monsterLong(m));
    return ClientLogic::getMonsterInstance(m.uid);
  }
};

TEST_F(MonsterUpdates, CreationPlacesTheMarkerWithItsPanelHidden) {
  becomeLocalPlayer(player(1));
  proto::MonsterLong m = monster(2000000000001, 55.0, 110.0);
  m.height = 3.5;
  m.inventoryStackCount = 2;
  m.targetUid = 1;
  // Moving the clock off zero lets the lastUpdate check tell a recorded arrival time from a
  // default 0.
  clock().advance(12.0);
  logic->handleMonsterLongData(proto::monsterLong(m));

  ASSERT_EQ(ClientLogic::ClientMonstersList.size(), 1u);
  std::shared_ptr<MonsterInstance> r = ClientLogic::ClientMonstersList[0];
  EXPECT_EQ(r->UID, 2000000000001);
  EXPECT_EQ(r->name, "Wolf");
  EXPECT_EQ(r->inventoryStackCount, 2);
  EXPECT_EQ(r->CurrentTargetUID, 1);
  EXPECT_EQ(r->MAXHP, 40.0f);
  EXPECT_EQ(r->position, glm::vec3(0.0f)) << "monster records keep no position";
  glm::vec3 placed = r->attachedObject->transform().position();
  EXPECT_FLOAT_EQ(placed.x, 55.0f);
  EXPECT_EQ(placed.y, 3.5f);
  EXPECT_FLOAT_EQ(placed.z, 110.0f);
  EXPECT_FALSE(marker(r).monsterIconCanvas->activeSelf());
  EXPECT_FALSE(marker(r).HealthMeter->activeSelf());
  EXPECT_EQ(smoother(r).monsterInstanceData, r);
  EXPECT_EQ(smoother(r).latestPosition, placed);
  EXPECT_EQ(smoother(r).lastUpdate, 12.0f);

  // The second report completes the marker; a known monster's height is 0 until the ground says otherwise.
  m.longitude = 66.0 / 110000.0;
  m.hp = 10;
  logic->handleMonsterLongData(proto::monsterLong(m));
  EXPECT_TRUE(marker(r).monsterIconCanvas->activeSelf());
  EXPECT_TRUE(marker(r).HealthMeter->activeSelf());
  EXPECT_TRUE(marker(r).MagicMeter->activeSelf());
  EXPECT_EQ(marker(r).healthRatio, 0.25f);
  EXPECT_EQ(marker(r).staminaRatio, 1.0f);
  EXPECT_FLOAT_EQ(smoother(r).latestPosition.x, 66.0f);
  EXPECT_EQ(smoother(r).latestPosition.y, 0.0f);
  EXPECT_EQ(r->attachedObject->name(), "Wolf");
  EXPECT_EQ(marker(r).monsterIconCanvas->getComponentInChildren<TextMesh>()->text, "Wolf");
}

TEST_F(MonsterUpdates, TwentySixFieldsUpdateAKnownMonsterButCreateNothing) {
  const std::string shortMessage = firstLines(proto::monsterLong(monster(5)), 26);
  EXPECT_THROW(logic->handleMonsterLongData(shortMessage), text::ParseError);
  EXPECT_TRUE(ClientLogic::ClientMonstersList.empty());

  logic->handleMonsterLongData(proto::monsterLong(monster(5)));
  logic->handleMonsterLongData(withLine(shortMessage, ml::HP, "7"));
  EXPECT_EQ(ClientLogic::getMonsterInstance(5)->HP, 7.0f);
}

TEST_F(MonsterUpdates, DangerRatioChoosesColourAndSize) {
  // The local player's total is 100 + 50 + 50 + 100 + 50 + 50 = 400.
  becomeLocalPlayer(player(1));
  struct Case {
    float monsterTotal;
    Color color;
    float scale;
  };
  const Case cases[] = {
      {0.0f, Color::grey(), 1.0f},     {200.0f, {0.25f, 0.75f, 0.25f, 1.0f}, 1.0f},
      {300.0f, Color::yellow(), 1.0f}, {400.0f, Color::red(), 1.0f},
      {1600.0f, Color::red(), 2.0f},
  };
  std::int64_t uid = 100;
  for (const Case& c : cases) {
    proto::MonsterLong m = monster(++uid);
    m.hp = m.maxHp = c.monsterTotal / 2;
    m.mp = m.maxMp = m.sp = m.maxSp = 0;
    std::shared_ptr<MonsterInstance> r = known(m);
    EXPECT_EQ(marker(r).bottomColor, c.color) << c.monsterTotal;
    EXPECT_EQ(marker(r).scale, c.scale) << c.monsterTotal;
  }
}

// Both totals are 0, so the ratio is 0 / 0, which is NaN. The colour stays black, and the health
// ratio needs isnan because NaN is unequal even to itself.
TEST_F(MonsterUpdates, ANotANumberRatioLeavesBlack) {
  proto::PlayerShort nobody = player(1);
  nobody.hp = nobody.maxHp = nobody.mp = nobody.maxMp = nobody.sp = nobody.maxSp = 0;
  becomeLocalPlayer(nobody);
  proto::MonsterLong m = monster(5);
  m.hp = m.maxHp = m.mp = m.maxMp = m.sp = m.maxSp = 0;
  std::shared_ptr<MonsterInstance> r = known(m);
  EXPECT_EQ(marker(r).bottomColor, Color::black());
  EXPECT_TRUE(std::isnan(marker(r).healthRatio));
}

TEST_F(MonsterUpdates, TopMarkTellsWhomTheMonsterTargets) {
  becomeLocalPlayer(player(1));
  struct Case {
    std::int64_t target;
    bool shown;
    Color color;
    float speed;
  };
  const Case cases[] = {
      {0, false, Color::black(), 1.0f}, {1, true, Color::red(), 100.0f}, {2, true, Color::blue(), 10.0f}};
  std::int64_t uid = 100;
  for (const Case& c : cases) {
    proto::MonsterLong m = monster(++uid);
    m.targetUid = c.target;
    std::shared_ptr<MonsterInstance> r = known(m);
    EXPECT_EQ(marker(r).topMesh->enabled(), c.shown) << c.target;
    EXPECT_EQ(marker(r).topColor, c.color) << c.target;
    EXPECT_EQ(marker(r).speed, c.speed) << c.target;
  }
}

TEST_F(MonsterUpdates, WithoutTheLocalPlayerOnlyTheMetersChange) {
  proto::MonsterLong m = monster(5);
  // A nonzero target would turn the top mark blue if the local player were known, so black here
  // shows that the step was skipped.
  m.targetUid = 3;
  m.hp = 20;
  std::shared_ptr<MonsterInstance> r = known(m);
  MonsterIconBehavior& icon = marker(r);
  EXPECT_TRUE(icon.monsterIconCanvas->activeSelf());
  EXPECT_EQ(icon.healthRatio, 0.5f);
  EXPECT_EQ(icon.bottomColor, Color::black());
  EXPECT_EQ(icon.topColor, Color::black());
  EXPECT_EQ(icon.scale, 1.0f);
  EXPECT_EQ(icon.monsterIconCanvas->getComponentInChildren<TextMesh>()->text, "");
}

TEST_F(MonsterUpdates, DamageIsSubtractedAndShownRoundedHalfToEven) {
  std::shared_ptr<MonsterInstance> r = known(monster(5));
  struct Case {
    float amount;
    const char* shown;
  };
  float hp = r->HP;
  for (Case c : {Case{12.5f, "12"}, Case{13.5f, "14"}, Case{-3.0f, "-3"}, Case{0.4f, "0"}}) {
    logic->handleMonsterDamageNotification(proto::monsterDamage(5, c.amount));
    hp -= c.amount;
    EXPECT_EQ(r->HP, hp);
    std::vector<TextMesh*> texts;
    for (Transform* t : marker(r).monsterIconCanvas->transform().children()) {
      if (t->gameObject().name() == "DamageText(Clone)")
        texts.push_back(t->gameObject().getComponentInChildren<TextMesh>());
    }
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back()->text, c.shown) << c.amount;
    EXPECT_EQ(texts.back()->gameObject().transform().parent()->localPosition(), glm::vec3(0.0f));
  }
  // Unknown monsters are ignored; a bad amount fails even for them.
  logic->handleMonsterDamageNotification(proto::monsterDamage(6, 1.0f));
  EXPECT_THROW(logic->handleMonsterDamageNotification("MONSTERDAMAGESHORT \n6\nlots"), text::ParseError);
}

TEST_F(MonsterUpdates, DespawnRemovesAKnownMonsterWithDeathParticles) {
  // Holding the record here keeps it alive after the list drops it, so its zeroed HP and its dead
  // object reference can still be read.
  std::shared_ptr<MonsterInstance> r = known(monster(5, 10.0, 20.0));
  logic->handleMonsterDespawnedData(proto::monsterDespawned(6));
  EXPECT_EQ(ClientLogic::ClientMonstersList.size(), 1u);

  logic->handleMonsterDespawnedData(proto::monsterDespawned(5));
  EXPECT_TRUE(ClientLogic::ClientMonstersList.empty());
  EXPECT_EQ(r->HP, 0.0f);
  EXPECT_FALSE(r->attachedObject);
  ObjectRef particles = GameObject::find("DeathParticles(Clone)");
  ASSERT_TRUE(particles);
  EXPECT_FLOAT_EQ(particles->transform().position().x, 10.0f);
}

}  // namespace
}  // namespace meridian
