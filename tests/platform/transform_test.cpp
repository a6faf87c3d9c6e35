#include <gtest/gtest.h>

#include <functional>
#include <glm/gtc/epsilon.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/quaternion.hpp>
#include <random>
#include <string>
#include <vector>

#include "platform/engine/game_object.h"
#include "support/engine_test.h"

namespace meridian {
namespace {

using testing::EngineTest;

// Each axis is checked on its own, so a failure shows which component is off.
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
  // Target minus position is (3, 4, 0), of length 5, so forward is (0.6, 0.8, 0).
  expectNear(o->transform().forward(), glm::normalize(glm::vec3(3, 4, 0)));
  // Here the view direction is parallel to world up, where a plain cross product of the two would
  // be zero.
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
  // The world offset (0, 0, 5) lies along the parent's local -x after its yaw, and halves under
  // scale 2: hence (-2.5, 0, 0). The local scale must become 0.5 for the world scale to stay 1.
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
  // "kept" is already a child of this parent, so the call would close a loop in the hierarchy.
  EXPECT_THROW(parent->transform().setParent(&kept->transform()), std::invalid_argument);
  // Without the second argument the world placement is kept.
  kept->transform().setParent(nullptr);
  expectNear(kept->transform().position(), {10, 0, 5});
  EXPECT_EQ(parent->transform().children().size(), 1u);
}

// The world matrix as the transform's definition has it, from the local values up the
// chain, with nothing kept from an earlier read.
glm::mat4 freshWorld(const Transform& t) {
  glm::mat4 local = glm::translate(glm::mat4(1.0f), t.localPosition()) * glm::toMat4(t.localRotation()) *
                    glm::scale(glm::mat4(1.0f), t.localScale());
  return t.parent() ? freshWorld(*t.parent()) * local : local;
}

// A chain eight deep, turned and scaled unevenly at every level, and a second tree
// beside it to reparent into.
struct Hierarchy {
  std::vector<ObjectRef> chain;
  ObjectRef side, sideChild;

  Hierarchy() {
    for (int i = 0; i < 8; ++i) {
      ObjectRef o = GameObject::create("n" + std::to_string(i));
      Transform& t = o->transform();
      if (!chain.empty()) t.setParent(&chain.back()->transform(), false);
      const auto f = static_cast<float>(i);
      t.setLocalPosition({1.0f + f, -0.5f * f, 2.0f});
      t.setLocalEulerAngles({10.0f * f, 35.0f, -20.0f + 5.0f * f});
      t.setLocalScale({1.0f + 0.1f * f, 0.8f, i % 2 ? 1.5f : 0.5f});
      chain.push_back(o);
    }
    side = GameObject::create("side");
    side->transform().setLocalPosition({-40, 3, 7});
    side->transform().setLocalEulerAngles({0, 120, 0});
    side->transform().setLocalScale({2, 3, 0.5f});
    sideChild = GameObject::create("sideChild");
    sideChild->transform().setParent(&side->transform(), false);
    sideChild->transform().setLocalPosition({1, 1, 1});
  }
  Transform& at(int i) { return chain[static_cast<std::size_t>(i)]->transform(); }
  std::vector<Transform*> all() {
    std::vector<Transform*> out;
    for (const ObjectRef& o : chain) out.push_back(&o->transform());
    out.push_back(&side->transform());
    out.push_back(&sideChild->transform());
    return out;
  }
  void readAll() {
    for (Transform* t : all()) (void)t->worldInverse();
  }
  // Every cached matrix, through every reader, against a fresh computation.
  void expectFresh(const std::string& context) {
    for (Transform* t : all()) {
      const glm::mat4 world = freshWorld(*t);
      const std::string& name = t->gameObject().name();
      EXPECT_EQ(t->worldMatrix(), world) << context << ": " << name;
      EXPECT_EQ(t->localToWorldMatrix(), world) << context << ": " << name;
      EXPECT_EQ(t->worldInverse(), glm::inverse(world)) << context << ": " << name;
      EXPECT_EQ(t->worldToLocalMatrix(), glm::inverse(world)) << context << ": " << name;
    }
  }
};

TEST_F(TransformTest, CachedWorldMatricesFollowEveryKindOfChange) {
  struct Change {
    std::string name;
    std::function<void(Hierarchy&)> apply;
  };
  const std::vector<Change> changes = {
      {"local position",
       [](Hierarchy& h) {
         h.at(3).setLocalPosition({5, 6, 7});
       }},
      {"local rotation", [](Hierarchy& h) { h.at(3).setLocalRotation(glm::angleAxis(0.7f, glm::vec3(0, 0, 1))); }},
      {"local scale",
       [](Hierarchy& h) {
         h.at(3).setLocalScale({3, 0.25f, 2});
       }},
      {"local Euler angles",
       [](Hierarchy& h) {
         h.at(3).setLocalEulerAngles({15, 200, 30});
       }},
      {"world position",
       [](Hierarchy& h) {
         h.at(3).setPosition({-9, 4, 12});
       }},
      {"world rotation", [](Hierarchy& h) { h.at(3).setRotation(glm::angleAxis(1.1f, glm::vec3(0, 1, 0))); }},
      {"world Euler angles",
       [](Hierarchy& h) {
         h.at(3).setEulerAngles({0, 45, 0});
       }},
      {"rotate",
       [](Hierarchy& h) {
         h.at(3).rotate({0, 30, 0});
       }},
      {"translate",
       [](Hierarchy& h) {
         h.at(3).translate({1, 0, -1});
       }},
      {"look at",
       [](Hierarchy& h) {
         h.at(3).lookAt({100, 50, -20});
       }},
      {"the root moves",
       [](Hierarchy& h) {
         h.at(0).setLocalPosition({0, 100, 0});
       }},
      {"the root turns",
       [](Hierarchy& h) {
         h.at(0).rotate({5, 5, 5});
       }},
      {"the root scales",
       [](Hierarchy& h) {
         h.at(0).setLocalScale({0.5f, 4, 1});
       }},
      {"the deepest changes",
       [](Hierarchy& h) {
         h.at(7).setLocalPosition({0, 0, 0});
       }},
      {"reparented keeping the world placement",
       [](Hierarchy& h) { h.at(4).setParent(&h.sideChild->transform(), true); }},
      {"reparented keeping the local values",
       [](Hierarchy& h) { h.at(4).setParent(&h.sideChild->transform(), false); }},
      {"to the scene root", [](Hierarchy& h) { h.at(4).setParent(nullptr, false); }},
      {"a tree under the chain", [](Hierarchy& h) { h.side->transform().setParent(&h.at(6), false); }},
  };
  for (const Change& c : changes) {
    Engine::reset();
    Hierarchy h;
    h.readAll();
    c.apply(h);
    h.expectFresh(c.name);
  }
}

// A setter given the value the transform holds changes nothing, so the matrices (and
// the colliders' bounds kept by their version) stay; any other value, down to the sign
// of a zero, is a change.
TEST_F(TransformTest, SettingTheHeldValueKeepsTheMatricesOfTheSubtree) {
  ObjectRef parent = GameObject::create("parent");
  ObjectRef child = GameObject::create("child");
  Transform& p = parent->transform();
  Transform& c = child->transform();
  c.setParent(&p, false);
  p.setPosition({1, 2, 3});
  p.setRotation(glm::angleAxis(0.5f, glm::vec3(0, 1, 0)));
  p.setLocalScale({2, 2, 2});
  c.setLocalPosition({0, 1, 0});
  const std::uint64_t parentVersion = p.worldVersion(), childVersion = c.worldVersion();
  p.setPosition(p.position());
  p.setLocalPosition({1, 2, 3});
  p.setRotation(p.rotation());
  p.setLocalRotation(p.localRotation());
  p.setLocalScale({2, 2, 2});
  c.setLocalPosition({0, 1, 0});
  EXPECT_EQ(p.worldVersion(), parentVersion);
  EXPECT_EQ(c.worldVersion(), childVersion);

  c.setLocalPosition({-0.0f, 1, 0});
  EXPECT_NE(c.worldVersion(), childVersion);
  EXPECT_EQ(p.worldVersion(), parentVersion);
  p.setLocalScale({2, 2, 2.5f});
  EXPECT_NE(p.worldVersion(), parentVersion);
  expectNear(c.position(), p.transformPoint({0, 1, 0}));
}

// Changes and reads in any order: a read between two changes must not leave a stale
// matrix behind the second one anywhere below it.
TEST_F(TransformTest, CachedWorldMatricesStayFreshThroughChangesAndReadsInAnyOrder) {
  Hierarchy h;
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> pick(0, 9), what(0, 4);
  std::uniform_real_distribution<float> value(-3.0f, 3.0f);
  for (int step = 0; step < 400; ++step) {
    std::vector<Transform*> all = h.all();
    Transform& t = *all[static_cast<std::size_t>(pick(rng))];
    switch (what(rng)) {
      case 0: t.setLocalPosition({value(rng), value(rng), value(rng)}); break;
      case 1: t.rotate({10 * value(rng), 10 * value(rng), 0}); break;
      case 2: t.setLocalScale({1 + 0.1f * value(rng), 1, 1 - 0.1f * value(rng)}); break;
      case 3: {
        Transform& other = *all[static_cast<std::size_t>(pick(rng))];
        if (&other != &t && !other.isChildOf(t)) t.setParent(&other, value(rng) > 0);
        break;
      }
      default: t.setParent(nullptr, value(rng) > 0); break;
    }
    // Some reads, deep or shallow, between the changes.
    for (int r = 0; r < 3; ++r) (void)all[static_cast<std::size_t>(pick(rng))]->worldMatrix();
    if (step % 20 == 0) h.expectFresh("step " + std::to_string(step));
  }
  h.expectFresh("the end");
}

}  // namespace
}  // namespace meridian
