#include "core/scene_names.h"
#include "screens/loading_circle_controller.h"

#include <gtest/gtest.h>

#include "platform/drawing/camera.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene_manager.h"
#include "support/engine_test.h"

namespace meridian {
namespace {

class LoadingCircle : public testing::EngineTest {
 protected:
  LoadingCircleController& makeIndicator() {
    indicator = GameObject::create("LoadingCircle");
    return indicator->addComponent<LoadingCircleController>();
  }
  ObjectRef indicator;
};

TEST_F(LoadingCircle, StartsHiddenPublishedAndSurvivingSceneChanges) {
  SceneManager::registerScene(assets::kMainMenu, [] {});
  SceneManager::registerScene(assets::kCharacterSelect, [] {});
  SceneManager::loadScene(assets::kMainMenu);
  LoadingCircleController& controller = makeIndicator();
  step();
  EXPECT_EQ(LoadingCircleController::LoadingCircleControllerSingleton, &controller);
  EXPECT_FALSE(controller.IsLoadingCircleActive());
  SceneManager::loadScene(assets::kCharacterSelect);
  EXPECT_TRUE(indicator);
  EXPECT_EQ(LoadingCircleController::LoadingCircleControllerSingleton, &controller);
}

TEST_F(LoadingCircle, ShowingTwiceAndHidingOnceHides) {
  LoadingCircleController& controller = makeIndicator();
  step();
  controller.ShowLoadingCircle();
  controller.ShowLoadingCircle();
  EXPECT_TRUE(controller.IsLoadingCircleActive());
  // Showing sets a state and does not count calls, so one hide undoes two shows.
  controller.HideLoadingCircle();
  EXPECT_FALSE(controller.IsLoadingCircleActive());
}

TEST_F(LoadingCircle, WhileShownItFloatsFiveUnitsInFrontOfTheMainCameraFacingIt) {
  ObjectRef eye = GameObject::create("Main Camera");
  eye->setTag(Camera::kMainCameraTag);
  eye->addComponent<Camera>();
  eye->transform().setPosition({1.0f, 2.0f, 3.0f});
  eye->transform().setEulerAngles({0.0f, 90.0f, 0.0f});  // looking east
  LoadingCircleController& controller = makeIndicator();
  step();
  controller.ShowLoadingCircle();
  step();
  glm::vec3 at = indicator->transform().position();
  // A yaw of 90 degrees looks along +x, so the place is 1 + 5 = 6 with y and z unchanged. The
  // indicator looks back along -x.
  EXPECT_NEAR(at.x, 6.0f, 1e-5f);
  EXPECT_NEAR(at.y, 2.0f, 1e-5f);
  EXPECT_NEAR(at.z, 3.0f, 1e-5f);
  glm::vec3 facing = indicator->transform().forward();
  EXPECT_NEAR(facing.x, -1.0f, 1e-5f);
  EXPECT_NEAR(facing.z, 0.0f, 1e-5f);

  // The camera turns north; the indicator follows in the next frame, not while hidden.
  eye->transform().setEulerAngles({0.0f, 0.0f, 0.0f});
  step();
  // Yaw 0 looks along +z, giving 3 + 5 = 8.
  EXPECT_NEAR(indicator->transform().position().z, 8.0f, 1e-5f);
  EXPECT_NEAR(indicator->transform().forward().z, -1.0f, 1e-5f);
  controller.HideLoadingCircle();
  eye->transform().setPosition({100.0f, 0.0f, 0.0f});
  step();
  EXPECT_NEAR(indicator->transform().position().x, 1.0f, 1e-5f);

  // Without a main camera it stays where it is.
  GameObject::destroy(eye);
  controller.ShowLoadingCircle();
  step();
  // The camera was last at z 0, so following it would have given 5.
  EXPECT_NEAR(indicator->transform().position().z, 8.0f, 1e-5f);
}

}  // namespace
}  // namespace meridian
