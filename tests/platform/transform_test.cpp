#include <gtest/gtest.h>

#include <glm/gtc/epsilon.hpp>

#include "platform/engine/game_object.h"
#include "support/engine_test.h"

namespace meridian {
namespace {

using testing::EngineTest;

void expectNear(glm::vec3 actual, glm::vec3 expected, float eps = 1e-4f) {
  EXPECT_NEAR(actual.x, expected.x, eps);
  EXPECT_NEAR(actual.y, expected.y, eps);
  EXPECT_NEAR(actual.z, expected.z, eps);
}

using TransformTest = EngineTest;

TEST_F(TransformTest, EulerAnglesRoundTripInDegreesWithinZeroTo360) {
  struct Case {
    glm::vec3 in, out;
  } cases[] = {
      {{0, 90, 0}, {0, 90, 0}},      {{0, -90, 0}, {0, 270, 0}}, {{30, 45, 60}, {30, 45, 60}},
      {{-10, 370, 0}, {350, 10, 0}}, {{0, 0, 180}, {0, 0, 180}}, {{10, 200, 300}, {10, 200, 300}},
  };
  for (const Case& c : cases) {
    expectNear(Transform::toEuler(Transform::fromEuler(c.in)), c.out, 2e-3f);
  }
}

TEST_F(TransformTest, YawTurnsForwardFromNorthTowardsEast) {
  ObjectRef o = GameObject::create();
  expectNear(o->transform().forward(), {0, 0, 1});
  o->transform().setEulerAngles({0, 90, 0});
  expectNear(o->transform().forward(), {1, 0, 0});
  o->transform().setEulerAngles({90, 0, 0});  // pitch down
  expectNear(o->transform().forward(), {0, -1, 0});
}

TEST_F(TransformTest, LookAtPointsForwardAtTheTarget) {
  ObjectRef o = GameObject::create();
  o->transform().setPosition({1, 2, 3});
  o->transform().lookAt({4, 6, 3});
  expectNear(o->transform().forward(), glm::normalize(glm::vec3(3, 4, 0)));
  o->transform().lookAt({1, 10, 3});  // straight up still gives a rotation
  expectNear(o->transform().forward(), {0, 1, 0});
}

TEST_F(TransformTest, ParentingWithAndWithoutKeepingWorldPlacement) {
  ObjectRef parent = GameObject::create("p");
  parent->transform().setPosition({10, 0, 0});
  parent->transform().setEulerAngles({0, 90, 0});
  parent->transform().setLocalScale({2, 2, 2});

  ObjectRef kept = GameObject::create("kept");
  kept->transform().setPosition({10, 0, 5});
  kept->transform().setParent(&parent->transform(), true);
  expectNear(kept->transform().position(), {10, 0, 5});
  expectNear(kept->transform().lossyScale(), {1, 1, 1});
  expectNear(kept->transform().localPosition(), {-2.5f, 0, 0});

  ObjectRef moved = GameObject::create("moved");
  moved->transform().setLocalPosition({0, 0, 1});
  moved->transform().setParent(&parent->transform(), false);
  expectNear(moved->transform().localPosition(), {0, 0, 1});
  expectNear(moved->transform().position(), {12, 0, 0});  // rotated east and scaled by 2

  EXPECT_EQ(parent->transform().children().size(), 2u);
  EXPECT_THROW(parent->transform().setParent(&kept->transform()), std::invalid_argument);
  kept->transform().setParent(nullptr);
  expectNear(kept->transform().position(), {10, 0, 5});
  EXPECT_EQ(parent->transform().children().size(), 1u);
}

}  // namespace
}  // namespace meridian
