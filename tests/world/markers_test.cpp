#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include "platform/drawing/renderer.h"
#include "platform/engine/resources.h"
#include "world/damage_text_behavior.h"
#include "world/monster_icon_behavior.h"
#include "world/monster_movement_interpolation.h"
#include "world/player_icon_behavior.h"
#include "world/world_fixture.h"

namespace meridian {
namespace {

namespace proto = server::protocol;
constexpr double kFrame = 1.0 / 15.0;

// Undoing a first leaves the turn that leads from a to b, whose angle is 0 when the two are equal.
float degreesBetween(glm::quat a, glm::quat b) { return glm::degrees(glm::angle(glm::inverse(a) * b)); }

class Markers : public testing::WorldTest {
 protected:
  // A marker whose smoother has a live record, so it stays.
  MonsterIconBehavior& monsterMarker() {
    ObjectRef object = Resources::instantiate("Prefabs/MonsterIcon");
    auto* smoother = object->getComponent<MonsterMovementInterpolation>();
    smoother->monsterObject = object;
    smoother->monsterInstanceData = std::make_shared<MonsterInstance>();
    // A new record starts with 0 HP, so it is raised before the first step.
    smoother->monsterInstanceData->HP = 1.0f;
    return *object->getComponent<MonsterIconBehavior>();
  }
};

TEST_F(Markers, MonsterPartsSpinAtTheirSpeedInOppositeDirections) {
  for (float speed : {1.0f, 100.0f}) {
    MonsterIconBehavior& icon = monsterMarker();
    icon.speed = speed;
    glm::quat top0 = icon.topObject->transform().localRotation();
    glm::quat bottom0 = icon.bottomObject->transform().localRotation();
    // Speed is in degrees a second: half a second turns the parts by 0.5 degrees at speed 1 and by
    // 50 at speed 100. Both stay well under half a turn, so angle and axis are unambiguous.
    step(0.5);
    EXPECT_NEAR(degreesBetween(top0, icon.topObject->transform().localRotation()), speed * 0.5f, 1e-2f);
    EXPECT_NEAR(degreesBetween(bottom0, icon.bottomObject->transform().localRotation()), speed * 0.5f, 1e-2f);
    // The axis is that of the turn since the start, in the part's own frame. Both angles are
    // positive, so the sign of z alone gives the direction.
    glm::vec3 topAxis = glm::axis(glm::inverse(top0) * icon.topObject->transform().localRotation());
    glm::vec3 bottomAxis = glm::axis(glm::inverse(bottom0) * icon.bottomObject->transform().localRotation());
    EXPECT_NEAR(topAxis.z, 1.0f, 1e-2f);
    EXPECT_NEAR(bottomAxis.z, -1.0f, 1e-2f);
    GameObject::destroy(icon.gameObject().ref());
  }
}

TEST_F(Markers, BarsColoursAndLargeMonsters) {
  MonsterIconBehavior& icon = monsterMarker();
  icon.healthRatio = 0.5f;
  icon.staminaRatio = 1.0f;
  icon.magicRatio = 0.0f;
  icon.topColor = Color::red();
  icon.bottomColor = Color::yellow();
  glm::vec3 bottomScale = icon.bottomObject->transform().localScale();
  float canvasY = icon.monsterIconCanvas->transform().localPosition().y;

  icon.scale = 1.0f;
  step(kFrame);
  // A meter's y scale is 9 times its ratio and its y position is that scale less 8.5: a ratio of
  // 0.5 gives 4.5 and -4.0, 1 gives 9.0 and 0.5, and 0 leaves the position at -8.5.
  EXPECT_EQ(icon.HealthMeter->transform().localScale().y, 4.5f);
  EXPECT_EQ(icon.HealthMeter->transform().localPosition().y, -4.0f);
  EXPECT_EQ(icon.StaminaMeter->transform().localScale().y, 9.0f);
  EXPECT_EQ(icon.StaminaMeter->transform().localPosition().y, 0.5f);
  EXPECT_EQ(icon.MagicMeter->transform().localPosition().y, -8.5f);
  EXPECT_EQ(icon.topMesh->color(), Color::red());
  EXPECT_EQ(icon.bottomMesh->color(), Color::yellow());
  EXPECT_EQ(icon.bottomObject->transform().localScale(), bottomScale) << "scale 1 leaves the sizes alone";
  EXPECT_EQ(icon.monsterIconCanvas->transform().localPosition().y, canvasY);

  icon.scale = 4.0f;
  step(kFrame);
  // The rise of 16 counts from the height read before the first step, which scale 1 left
  // unchanged.
  EXPECT_EQ(icon.monsterIconCanvas->transform().localPosition().y, canvasY + 16.0f);
  // The bottom part ends four times as large along z as along x and y, while the top part stays
  // even on all three axes.
  EXPECT_EQ(icon.bottomObject->transform().localScale(), glm::vec3(400.0f, 400.0f, 1600.0f));
  EXPECT_EQ(icon.topObject->transform().localScale(), glm::vec3(400.0f, 400.0f, 400.0f));
}

TEST_F(Markers, PlayerMarkersShowTheFactionAndLieDownWhenDown) {
  struct Case {
    int colorInt;
    float hp;
    Color color;
    bool down;
  };
  const Case cases[] = {{1, 50, Color::white(), false},
                        {3, 1.01f, Color::yellow(), false},
                        {7, 1.0f, Color::black(), true},
                        {4, 0.0f, Color::blue(), true}};
  std::int64_t uid = 0;
  for (const Case& c : cases) {
    proto::PlayerShort p = player(++uid);
    p.colorInt = c.colorInt;
    p.hp = c.hp;
    logic->handlePlayerShortData(proto::playerShort(p));
  }
  step(kFrame);
  uid = 0;
  for (const Case& c : cases) {
    std::shared_ptr<PlayerInstance> r = ClientLogic::getPlayerInstance(++uid);
    auto* icon = r->attachedObject->getComponent<PlayerIconBehavior>();
    EXPECT_EQ(r->objectColor, c.color) << c.colorInt;
    EXPECT_EQ(icon->topMesh->color(), c.color);
    EXPECT_EQ(icon->bottomMesh->color(), c.color);
    glm::quat lying = glm::angleAxis(glm::radians(90.0f), glm::vec3(-1.0f, 0.0f, 0.0f));
    EXPECT_NEAR(degreesBetween(r->attachedObject->transform().rotation(), lying), c.down ? 0.0f : 90.0f, 1e-2f) << c.hp;
  }
}

TEST_F(Markers, DamageTextStartsBesideWhereItIsPutRisesFadesAndIsGoneOnceItsLifetimeIsSpent) {
  ObjectRef text = Resources::instantiate("Prefabs/DamageText");
  text->transform().setLocalPosition({1.0f, 2.0f, 0.0f});
  auto* behaviour = text->getComponent<DamageTextBehavior>();
  const TextMesh* label = text->getComponentInChildren<TextMesh>();
  const glm::vec3 start = glm::vec3(1.0f, 2.0f, 0.0f) + behaviour->startOffset;
  const float alpha = label->color.a;
  step(kFrame);
  EXPECT_NEAR(
      glm::distance(text->transform().localPosition(), start + glm::vec3(0, behaviour->verticalSpeed * kFrame, 0)),
      0.0f, 1e-4f);
  EXPECT_EQ(label->color.a, alpha) << "whole until it fades";
  // Fifteen frames of 1/15 s leave a trace of lifetime; the sixteenth spends it.
  steps(14);
  ASSERT_TRUE(text);
  EXPECT_NEAR(text->transform().localPosition().y, start.y + behaviour->verticalSpeed, 1e-4f);
  EXPECT_GE(behaviour->lifetime, 0.0f);
  EXPECT_LT(label->color.a, 0.1f * alpha) << "nearly faded";
  EXPECT_EQ(label->color.r, Color::yellow().r);
  step(kFrame);
  EXPECT_FALSE(text);
}

TEST_F(Markers, TheTargetMarkerStaysUprightUnderATurnedParent) {
  ObjectRef parent = GameObject::create("Selection");
  parent->transform().setEulerAngles({30.0f, 60.0f, 10.0f});
  ObjectRef icon = Resources::instantiate("Prefabs/TargetIcon");
  icon->transform().setParent(&parent->transform());
  step(kFrame);
  // The quaternion takes w first, so this one is no rotation at all, and the comparison is with
  // the marker's rotation relative to its parent.
  EXPECT_NEAR(degreesBetween(icon->transform().localRotation(), glm::quat(1, 0, 0, 0)), 0.0f, 1e-3f);
}

}  // namespace
}  // namespace meridian
