#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include "platform/drawing/camera.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input.h"
#include "platform/physics/collider.h"
#include "support/engine_test.h"

namespace meridian {
namespace {

class PhysicsTest : public testing::EngineTest {
 protected:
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
  Ray ray{{0, 0, 0}, {0, 0, 2}};

  std::vector<RaycastHit> hits = Physics::raycastAll(ray);
  EXPECT_EQ(names(hits), (std::vector<std::string>{"far", "near", "marker"}));
  EXPECT_NEAR(hits[0].distance, 29.5f, 1e-4f);
  EXPECT_NEAR(hits[1].point.z, 9.5f, 1e-4f);

  EXPECT_EQ(names(Physics::raycastAll(ray, 25.0f)), (std::vector<std::string>{"near", "marker"}));
  EXPECT_EQ(names(Physics::raycastAll(ray, 100.0f, Physics::kGroundLayers)), (std::vector<std::string>{"far", "near"}));
}

TEST_F(PhysicsTest, ShapesFollowTheirObjectAndRaysStartingInsideMissThem) {
  SphereCollider& ball = collider<SphereCollider>("ball", {0, 0, 10});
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

  glm::vec3 centre = camera.worldToScreenPoint({0, 0, 40});
  EXPECT_NEAR(centre.x, 540.0f, 1e-2f);
  EXPECT_NEAR(centre.y, 1170.0f, 1e-2f);

  glm::vec3 point{7, 3, 35};
  glm::vec3 screen = camera.worldToScreenPoint(point);
  EXPECT_NEAR(screen.z, glm::dot(point - object->transform().position(), object->transform().forward()), 1e-3f);
  Ray ray = camera.screenPointToRay({screen.x, screen.y});
  glm::vec3 toPoint = glm::normalize(point - ray.origin);
  EXPECT_NEAR(glm::dot(ray.direction, toPoint), 1.0f, 1e-6f);
  // Right and up on the screen are right and up in the view.
  EXPECT_GT(camera.worldToScreenPoint(point + object->transform().right()).x, screen.x);
  EXPECT_GT(camera.worldToScreenPoint(point + object->transform().up()).y, screen.y);
}

}  // namespace
}  // namespace meridian
