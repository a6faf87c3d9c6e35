#include <gtest/gtest.h>

#include <cmath>
#include <glm/geometric.hpp>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/drawing/camera.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input.h"
#include "platform/physics/collider.h"
#include "support/engine_test.h"

namespace meridian {
namespace {

class PhysicsTest : public testing::EngineTest {
 protected:
  // The local ObjectRef ends with the call, so callers rely on the engine keeping the object alive
  // until it is destroyed or the engine is reset.
  template <class C>
  C& collider(const std::string& name, glm::vec3 at) {
    ObjectRef object = GameObject::create(name);
    object->transform().setPosition(at);
    return object->addComponent<C>();
  }
  static std::vector<std::string> names(const std::vector<RaycastHit>& hits) {
    std::vector<std::string> out;
    for (const RaycastHit& hit : hits) out.push_back(hit.object->name());
    return out;
  }
};

TEST_F(PhysicsTest, HitsComeByLayerThenCreationOrderWithinTheDistance) {
  collider<SphereCollider>("far", {0, 0, 30});
  collider<BoxCollider>("near", {0, 0, 10});
  collider<SphereCollider>("marker", {0, 0, 20}).setLayer(Physics::kMarkerLayer);
  collider<SphereCollider>("beside", {5, 0, 20});
  // The direction has length 2 on purpose: distances must still be in world units, so "far" is hit
  // at 29.5 and not at 14.75.
  Ray ray{{0, 0, 0}, {0, 0, 2}};

  std::vector<RaycastHit> hits = Physics::raycastAll(ray);
  // "far" comes before "near" because it was created first; callers who want the closest hit must
  // compare distances themselves. "beside" is 5 units off the ray and is missed.
  EXPECT_EQ(names(hits), (std::vector<std::string>{"far", "near", "marker"}));
  // Both shapes reach half a unit from their centre: 30 - 0.5 = 29.5 for the sphere, 10 - 0.5 =
  // 9.5 for the box.
  EXPECT_NEAR(hits[0].distance, 29.5f, 1e-4f);
  EXPECT_NEAR(hits[1].point.z, 9.5f, 1e-4f);

  // A limit of 25 drops "far" at 29.5 and keeps the hits at 9.5 and 19.5.
  EXPECT_EQ(names(Physics::raycastAll(ray, 25.0f)), (std::vector<std::string>{"near", "marker"}));
  EXPECT_EQ(names(Physics::raycastAll(ray, 100.0f, Physics::kGroundLayers)), (std::vector<std::string>{"far", "near"}));
}

TEST_F(PhysicsTest, ShapesFollowTheirObjectAndRaysStartingInsideMissThem) {
  SphereCollider& ball = collider<SphereCollider>("ball", {0, 0, 10});
  // Scale 4 turns the radius of 0.5 into 2, so the ray enters at 10 - 2 = 8.
  ball.transform().setLocalScale(glm::vec3(4.0f));
  BoxCollider& box = collider<BoxCollider>("box", {0, -5, 0});
  box.transform().setEulerAngles({0, 0, 45});

  std::vector<RaycastHit> hits = Physics::raycastAll({{0, 0, 0}, {0, 0, 1}});
  ASSERT_EQ(names(hits), std::vector<std::string>{"ball"});
  EXPECT_NEAR(hits[0].point.z, 8.0f, 1e-4f);
  // Down onto the turned box: its top corner stands sqrt(2)/2 above its centre.
  hits = Physics::raycastAll({{0, 100, 0}, {0, -1, 0}});
  EXPECT_EQ(names(hits), std::vector<std::string>{"box"});
  EXPECT_NEAR(hits[0].point.y, -5.0f + std::sqrt(0.5f), 1e-4f);

  EXPECT_TRUE(Physics::raycastAll({{0, 0, 10}, {0, 0, 1}}).empty()) << "from inside the ball";
  ball.gameObject().setActive(false);
  EXPECT_TRUE(Physics::raycastAll({{0, 0, 0}, {0, 0, 1}}).empty());
  // No frame is stepped before the next cast, so a destroyed object must stop being hit at once.
  GameObject::destroy(box.gameObject().ref());
  EXPECT_TRUE(Physics::raycastAll({{0, 100, 0}, {0, -1, 0}}).empty());
}

TEST_F(PhysicsTest, GravityIsAWorldSettingThatResets) {
  EXPECT_EQ(Physics::gravity(), glm::vec3(0.0f, -9.81f, 0.0f));
  Physics::setGravity({0, -1.62f, 0});
  EXPECT_EQ(Physics::gravity().y, -1.62f);
  Engine::reset();
  EXPECT_EQ(Physics::gravity().y, -9.81f);
}

TEST_F(PhysicsTest, ACameraRayThroughAProjectedPointMeetsThePoint) {
  Screen::setSize(1080, 2340);
  ObjectRef object = GameObject::create("Camera");
  Camera& camera = object->addComponent<Camera>();
  camera.fieldOfView = 20.0f;
  object->transform().setPosition({10, 50, -30});
  object->transform().lookAt({0, 0, 40});

  // The camera looks straight at this point, so it lands on the middle of the screen: 1080 / 2 =
  // 540 and 2340 / 2 = 1170.
  glm::vec3 centre = camera.worldToScreenPoint({0, 0, 40});
  EXPECT_NEAR(centre.x, 540.0f, 1e-2f);
  EXPECT_NEAR(centre.y, 1170.0f, 1e-2f);

  glm::vec3 point{7, 3, 35};
  glm::vec3 screen = camera.worldToScreenPoint(point);
  // The z of a screen point is the depth along the camera's forward axis, not the straight
  // distance to the point.
  EXPECT_NEAR(screen.z, glm::dot(point - object->transform().position(), object->transform().forward()), 1e-3f);
  Ray ray = camera.screenPointToRay({screen.x, screen.y});
  // Measured from the ray's own origin, so the check holds wherever on the line of sight the ray
  // starts. A dot product of 1 also needs the ray's direction to have unit length.
  glm::vec3 toPoint = glm::normalize(point - ray.origin);
  EXPECT_NEAR(glm::dot(ray.direction, toPoint), 1.0f, 1e-6f);
  // Right and up on the screen are right and up in the view.
  EXPECT_GT(camera.worldToScreenPoint(point + object->transform().right()).x, screen.x);
  EXPECT_GT(camera.worldToScreenPoint(point + object->transform().up()).y, screen.y);
}

// The same shapes without their boxes, so that every ray is tested against them in full.
template <class Shape>
class Unbounded : public Shape {
 protected:
  std::optional<Collider::LocalBounds> localBounds() const override { return std::nullopt; }
};

// Shapes under turned, unevenly scaled and mirrored parents, each made twice: on
// layer 1 as it is, on layer 2 without its box. A ray must hit both layers alike.
class CullingTest : public PhysicsTest {
 protected:
  static constexpr std::uint32_t kCulled = Physics::layerBit(1), kFull = Physics::layerBit(2);

  Transform& parent(glm::vec3 at, glm::vec3 euler, glm::vec3 scale, Transform* above = nullptr) {
    ObjectRef o = GameObject::create("parent");
    o->transform().setParent(above, false);
    o->transform().setLocalPosition(at);
    o->transform().setLocalEulerAngles(euler);
    o->transform().setLocalScale(scale);
    return o->transform();
  }
  template <class Shape, class Setup>
  void twins(const std::string& name, Transform& under, glm::vec3 euler, glm::vec3 scale, Setup setup) {
    for (int layer : {1, 2}) {
      ObjectRef o = GameObject::create(name);
      o->transform().setParent(&under, false);
      o->transform().setLocalEulerAngles(euler);
      o->transform().setLocalScale(scale);
      Shape& shape = layer == 1 ? o->addComponent<Shape>() : o->addComponent<Unbounded<Shape>>();
      setup(shape);
      shape.setLayer(layer);
      if (layer == 1) culled.push_back(&shape);
    }
  }
  // Whether both layers gave the same hits, points and distances to the last bit.
  static void expectAlike(const Ray& ray, float maxDistance, int& hits) {
    std::vector<RaycastHit> a = Physics::raycastAll(ray, maxDistance, kCulled);
    std::vector<RaycastHit> b = Physics::raycastAll(ray, maxDistance, kFull);
    ASSERT_EQ(names(a), names(b)) << ray.origin.x << " " << ray.origin.y << " " << ray.origin.z;
    for (std::size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(a[i].point, b[i].point);
      EXPECT_EQ(a[i].distance, b[i].distance);
    }
    hits += static_cast<int>(a.size());
  }
  std::vector<Collider*> culled;
};

TEST_F(CullingTest, RaysGrazingTurnedScaledAndMirroredShapesHitAsWithoutBounds) {
  Transform& squashed = parent({5, 0, 0}, {0, 30, 0}, {3, 1, 0.5f});
  twins<SphereCollider>("ellipsoid", squashed, {0, 0, 0}, {1, 1, 1}, [](SphereCollider& s) {
    s.center = {0.2f, 1, 0};
    s.radius = 0.8f;
  });
  Transform& turned = parent({-5, 2, 3}, {20, 45, 10}, {2, 2, 2});
  twins<BoxCollider>("turned box", turned, {0, 0, 30}, {1, 0.5f, 3}, [](BoxCollider& b) {
    b.center = {0, 0.5f, 0};
    b.size = {1, 2, 1};
  });
  Transform& mirrored = parent({0, -3, -6}, {0, 0, 0}, {-1, 1, 2});
  twins<BoxCollider>("mirrored box", mirrored, {0, 10, 0}, {1, 1, 1}, [](BoxCollider& b) { b.size = {-2, 1, 1}; });
  Transform& deep =
      parent({0, 0, 0}, {0, 90, 0}, {0.1f, 0.1f, 0.1f}, &parent({1, 1, 1}, {45, 0, 0}, {10, 5, 10}, &turned));
  twins<SphereCollider>("deep ball", deep, {0, 0, 0}, {1, 1, 1}, [](SphereCollider& s) { s.radius = -0.6f; });
  Transform& far = parent({3000, 0, 0}, {0, 0, 0}, {1, 1, 1});
  twins<SphereCollider>("far ball", far, {0, 0, 0}, {1, 1, 1}, [](SphereCollider& s) { s.radius = 0.5f; });

  const std::vector<glm::vec3> directions = {{1, 0, 0},  {0, 1, 0}, {0, 0, 1},  {1, 1, 0},  {1, 0, 1},
                                             {0, 1, -1}, {1, 1, 1}, {-1, 2, 1}, {3, -1, 2}, {-1, -1, -1}};
  int hits = 0;
  for (Collider* c : culled) {
    const glm::vec3 middle = c->transform().position();
    for (glm::vec3 d : directions) {
      d = glm::normalize(d);
      const glm::vec3 u = glm::normalize(glm::cross(d, std::abs(d.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0)));
      const glm::vec3 v = glm::cross(d, u);
      // Across the shape and past its edge in fine steps, from near and from afar.
      for (int i = -60; i <= 60; ++i) {
        const float offset = 0.05f * static_cast<float>(i);
        for (float back : {10.0f, 500.0f}) {
          expectAlike({middle + offset * u - back * d, d}, std::numeric_limits<float>::infinity(), hits);
          expectAlike({middle + offset * v - back * d, d}, back, hits);
        }
      }
    }
  }
  EXPECT_GT(hits, 1000) << "the rays must meet the shapes often for the comparison to mean anything";
}

TEST_F(CullingTest, AFaceJustInsideIsHitAndJustOutsideIsNot) {
  // A unit box scaled by four: its faces stand at 2 from its centre, as no box of its
  // own size would tell.
  Transform& big = parent({10, 0, 0}, {0, 0, 0}, {4, 4, 4});
  twins<BoxCollider>("box", big, {0, 0, 0}, {1, 1, 1}, [](BoxCollider&) {});
  Transform& turned = parent({-10, 0, 0}, {0, 45, 0}, {1, 1, 1});
  twins<BoxCollider>("diamond", turned, {0, 0, 0}, {2, 2, 2}, [](BoxCollider&) {});
  const float corner = std::sqrt(2.0f);  // the turned box's corners reach this far along x
  struct Case {
    float x;
    bool hit;
  };
  for (const Case& c : {Case{12.0f - 1e-3f, true}, Case{12.0f + 1e-3f, false}, Case{8.0f + 1e-3f, true},
                        Case{-10.0f + corner - 1e-3f, true}, Case{-10.0f + corner + 1e-3f, false},
                        Case{-10.0f - corner + 1e-3f, true}}) {
    const Ray down{{c.x, 50, 0}, {0, -1, 0}};
    EXPECT_EQ(Physics::raycastAll(down, 100.0f, kCulled).size(), c.hit ? 1u : 0u) << c.x;
    EXPECT_EQ(Physics::groundBelow(down.origin).has_value(), c.hit) << c.x;
    int hits = 0;
    expectAlike(down, 100.0f, hits);
    // Just within the distance, and just short of it.
    expectAlike(down, 50.0f - 2.0f + 1e-3f, hits);
    expectAlike(down, 50.0f - 2.0f - 1e-3f, hits);
  }
}

// Each change brings the shape into a ray that its bounds, as last kept, lay beside.
TEST_F(CullingTest, BoundsFollowTheShapeTheObjectAndItsParents) {
  Transform& holder = parent({0, 0, 0}, {0, 0, 0}, {1, 1, 1});
  Transform& elsewhere = parent({-10, 0, 0}, {0, 0, 0}, {1, 1, 1});
  twins<SphereCollider>("ball", holder, {0, 0, 0}, {1, 1, 1}, [](SphereCollider&) {});
  auto& ball = static_cast<SphereCollider&>(*culled[0]);
  const Ray ray{{2, 10, 0}, {0, -1, 0}};
  auto hitsBall = [&] { return Physics::raycastAll(ray, 100.0f, kCulled).size() == 1; };

  EXPECT_FALSE(hitsBall());
  ball.radius = 3.0f;
  EXPECT_TRUE(hitsBall()) << "the radius grew";
  ball.radius = 0.5f;
  EXPECT_FALSE(hitsBall());
  holder.setLocalPosition({2, 0, 0});
  EXPECT_TRUE(hitsBall()) << "the parent moved";
  holder.setLocalPosition({0, 0, 0});
  ball.center = {-2, 0, 0};
  EXPECT_FALSE(hitsBall());
  holder.setLocalEulerAngles({0, 180, 0});
  EXPECT_TRUE(hitsBall()) << "the parent turned";
  holder.setLocalEulerAngles({0, 0, 0});
  EXPECT_FALSE(hitsBall());
  holder.setLocalScale({-1, 1, 1});
  EXPECT_TRUE(hitsBall()) << "the parent mirrored";
  holder.setLocalScale({1, 1, 1});
  EXPECT_FALSE(hitsBall());
  ball.transform().setLocalPosition({4, 0, 0});
  EXPECT_TRUE(hitsBall()) << "the object moved";
  ball.transform().setParent(&elsewhere, false);
  EXPECT_FALSE(hitsBall());
  elsewhere.setPosition({0, 0, 0});
  EXPECT_TRUE(hitsBall()) << "the new parent moved";

  auto& box = GameObject::create("box")->addComponent<BoxCollider>();
  box.setLayer(1);
  box.center = {1, 0, 0};
  box.size = {0.1f, 1, 1};
  GameObject::destroy(ball.gameObject().ref());
  EXPECT_TRUE(Physics::raycastAll(ray, 100.0f, kCulled).empty());
  box.size = {3, 1, 1};
  EXPECT_EQ(names(Physics::raycastAll(ray, 100.0f, kCulled)), std::vector<std::string>{"box"}) << "the box widened";
}

}  // namespace
}  // namespace meridian
