// The map camera step run by the frame loop in the game scene, the map kit's camera
// placement, and the switch that pins the camera to the player.

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include "combat/encounter_input_logic.h"
#include "core/client_logic.h"
#include "core/map_singleton_handler.h"
#include "core/scene_names.h"
#include "entry/character_selection_controller.h"
#include "location/location_tracking.h"
#include "platform/device/compass.h"
#include "platform/device/map_kit.h"
#include "platform/drawing/camera.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input.h"
#include "platform/engine/scene_manager.h"
#include "platform/physics/collider.h"
#include "screens/loading_circle_controller.h"
#include "support/engine_test.h"
#include "world/character_instance.h"

namespace meridian {
namespace {

constexpr double kOriginLatitude = 47.0;
constexpr double kOriginLongitude = 8.0;

// ClientLogic in "encounter" with a compass, the map kit's holder and its camera, the
// main camera, and the player's own record with its marker.
class MapCamera : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Screen::setSize(1080, 2340);
    SceneManager::registerScene(assets::kEncounter, [] {});
    SceneManager::loadScene(assets::kEncounter);
    logic = &GameObject::create("ClientLogic")->addComponent<ClientLogic>();

    ObjectRef holder = GameObject::create("MapSingletonHandler");
    auto& handler = holder->addComponent<MapSingletonHandler>();
    ObjectRef view = GameObject::create("MapView");
    view->transform().setParent(&holder->transform());
    view->addComponent<MapView>();
    handler.mapView = view;
    ObjectRef renderObject = GameObject::create("MapRenderCamera");
    renderObject->transform().setParent(&holder->transform());
    renderCamera = &renderObject->addComponent<Camera>();
    handler.renderTextureCamera = renderCamera;

    ObjectRef eye = GameObject::create("Main Camera");
    eye->setTag(Camera::kMainCameraTag);
    mainCamera = &eye->addComponent<Camera>();

    ClientLogic::localPlayerUID = 5;
    own = std::make_shared<PlayerInstance>();
    own->UID = 5;
    marker = GameObject::create("Player");
    own->attachDisplayObject(marker);
    ClientLogic::ClientPlayerList.push_back(own);

    LocationTracking::locationEnabled = true;
    LocationTracking::lastDirection = &compass;
    compass.setEnabled(true);
    // The origin is fixed already, so that the frames' own reports leave it alone.
    LocationTracking::startingLatitude = kOriginLatitude;
    LocationTracking::startingLongitude = kOriginLongitude;
    LocationTracking::startingLocationSent = true;
    MapKit::setOriginPoint(kOriginLatitude, kOriginLongitude, 0.0);
  }

  // Where the main camera's view centre meets the ground, and how far away.
  glm::vec3 groundUnderViewCentre() const {
    const Transform& t = mainCamera->transform();
    const float along = -t.position().y / t.forward().y;
    return t.position() + t.forward() * along;
  }

  ClientLogic* logic = nullptr;
  Camera* renderCamera = nullptr;
  Camera* mainCamera = nullptr;
  std::shared_ptr<PlayerInstance> own;
  ObjectRef marker;
  FixedCompass compass;
};

TEST_F(MapCamera, RotationTurnsAHalfPercentOfTheShorterWayPerFrame) {
  struct Case {
    float rotation, heading, after;
  };
  for (const Case& c :
       {Case{0.0f, 10.0f, -0.05f}, Case{0.0f, 350.0f, 0.05f}, Case{0.0f, 180.0f, -0.9f}, Case{90.0f, 10.0f, 89.5f}}) {
    step();
    logic->slowCameraRotation = c.rotation;
    logic->slowCameraPitch = 0.0f;
    compass.setHeading(c.heading);
    step();
    EXPECT_FLOAT_EQ(logic->slowCameraRotation, c.after) << c.rotation << " towards " << c.heading;
    EXPECT_EQ(logic->slowCameraPitch, 80.0f);
  }
}

TEST_F(MapCamera, LookAtStartsHighAboveThePlayerAndEasesDown) {
  marker->transform().setPosition({30.0f, 2.0f, -40.0f});
  step();
  EXPECT_TRUE(logic->slowCameraPositionInitialized);
  EXPECT_FLOAT_EQ(logic->slowCameraLookAt.x, 30.0f);
  EXPECT_FLOAT_EQ(logic->slowCameraLookAt.y, 1001.0f);
  EXPECT_FLOAT_EQ(logic->slowCameraLookAt.z, -40.0f);
  // Seeded once: the next frames ease toward where the player goes.
  marker->transform().setPosition({130.0f, 2.0f, -40.0f});
  step();
  EXPECT_FLOAT_EQ(logic->slowCameraLookAt.x, 30.1f);
  EXPECT_FLOAT_EQ(logic->slowCameraLookAt.y, 1001.0f - 0.999f);
}

TEST_F(MapCamera, BusyIndicatorIsHiddenOnceThePlayerIsWithin800OfTheOrigin) {
  ObjectRef circle = GameObject::create("LoadingCircle");
  auto& indicator = circle->addComponent<LoadingCircleController>();
  step();
  for (auto [x, hidden] : {std::pair{800.0f, false}, std::pair{799.0f, true}}) {
    indicator.ShowLoadingCircle();
    marker->transform().setPosition({x, 0.0f, 0.0f});
    step();
    EXPECT_EQ(indicator.IsLoadingCircleActive(), !hidden) << x;
  }
}

TEST_F(MapCamera, TheMainCameraLooksAtThePlayersMarkerFromTheMapCamera) {
  compass.setHeading(30.0f);
  marker->transform().setPosition({120.0f, 0.0f, -80.0f});
  step();
  ASSERT_TRUE(MapKit::hasControlledCamera());
  EXPECT_EQ(MapKit::controlledCamera(), renderCamera);

  // The map camera stands in degrees around the origin, the main camera in metres.
  const glm::vec3 degrees = renderCamera->transform().position();
  const glm::vec3 metres = mainCamera->transform().position();
  EXPECT_FLOAT_EQ(metres.x, degrees.x * 110000.0f);
  EXPECT_FLOAT_EQ(metres.y, degrees.y * 110000.0f);
  EXPECT_NEAR(metres.y, 200.0 * std::sin(glm::radians(80.0)), 1e-3);
  EXPECT_EQ(mainCamera->transform().rotation(), renderCamera->transform().rotation());

  const glm::vec3 centre = mainCamera->worldToScreenPoint(marker->transform().position());
  EXPECT_NEAR(centre.x, 540.0f, 1e-2f);
  EXPECT_NEAR(centre.y, 1170.0f, 1e-2f);
  EXPECT_NEAR(centre.z, 200.0f, 1e-3f);
  // The map heading 360 - rotation: a little east of north, on its way to 30.
  const glm::vec3 facing = mainCamera->transform().forward();
  EXPECT_NEAR(std::atan2(facing.x, facing.z), glm::radians(360.0 - logic->slowCameraRotation) - 2 * M_PI, 1e-5);
  EXPECT_NEAR(std::asin(-facing.y), glm::radians(80.0), 1e-5);
}

TEST_F(MapCamera, OnHighGroundTheMainCameraStillLooksAtThePlayer) {
  auto& ground = GameObject::create("Ground")->addComponent<BoxCollider>();
  ground.center = {0.0f, 269.5f, 0.0f};
  ground.size = {1000.0f, 1.0f, 1000.0f};
  marker->transform().setPosition({120.0f, 270.0f, -80.0f});
  step();
  const glm::vec3 centre = mainCamera->worldToScreenPoint(marker->transform().position());
  EXPECT_NEAR(centre.x, 540.0f, 0.5f);
  EXPECT_NEAR(centre.y, 1170.0f, 0.5f);
  EXPECT_NEAR(centre.z, 200.0f, 1e-2f);
}

TEST_F(MapCamera, UnpinnedTheMapCameraStaysButTheMainCameraStillCopiesIt) {
  marker->transform().setPosition({120.0f, 0.0f, -80.0f});
  step();
  EncounterInputLogic::togglePinLocation();
  EXPECT_FALSE(logic->pinCameraToPlayerLocation);
  renderCamera->transform().setPosition({0.001f, 0.002f, 0.003f});
  renderCamera->transform().setEulerAngles({10.0f, 20.0f, 0.0f});
  marker->transform().setPosition({500.0f, 0.0f, 500.0f});
  steps(3);
  EXPECT_EQ(renderCamera->transform().position(), glm::vec3(0.001f, 0.002f, 0.003f));
  EXPECT_EQ(mainCamera->transform().position(), glm::vec3(0.001f, 0.002f, 0.003f) * 110000.0f);
  EXPECT_EQ(mainCamera->transform().rotation(), renderCamera->transform().rotation());

  // Toggled back, the map camera follows the player again.
  EncounterInputLogic::togglePinLocation();
  EXPECT_TRUE(logic->pinCameraToPlayerLocation);
  step();
  EXPECT_NE(renderCamera->transform().position(), glm::vec3(0.001f, 0.002f, 0.003f));
  EXPECT_NEAR(glm::distance(mainCamera->transform().position(), groundUnderViewCentre()), 200.0f, 1e-2f);
}

TEST_F(MapCamera, WithoutACompassReadingOrARenderCameraTheMainCameraStaysWhereItIs) {
  mainCamera->transform().setPosition({1.0f, 2.0f, 3.0f});
  // Without a compass reading the frame loop runs no camera step at all.
  LocationTracking::lastDirection = nullptr;
  step();
  EXPECT_FALSE(MapKit::hasControlledCamera());
  EXPECT_EQ(mainCamera->transform().position(), glm::vec3(1.0f, 2.0f, 3.0f));

  LocationTracking::lastDirection = &compass;
  GameObject::destroy(renderCamera->gameObject().ref());
  step();
  EXPECT_FALSE(MapKit::hasControlledCamera());
  EXPECT_EQ(mainCamera->transform().position(), glm::vec3(1.0f, 2.0f, 3.0f));
}

TEST_F(MapCamera, TheMapKitPlacesItsCameraInDegreesLookingAtThePoint) {
  MapKit::setControlledCamera(renderCamera);
  // Facing east (heading 90) and level (tilt 0): 220 m, 0.002 degree, west of the point.
  MapKit::moveTo(kOriginLatitude + 0.01, kOriginLongitude, 220.0, 90.0, 0.0);
  glm::vec3 at = renderCamera->transform().position();
  EXPECT_NEAR(at.x, -0.002f, 1e-7f);
  EXPECT_NEAR(at.y, 0.0f, 1e-7f);
  EXPECT_NEAR(at.z, 0.01f, 1e-7f);
  EXPECT_NEAR(renderCamera->transform().forward().x, 1.0f, 1e-6f);

  MapKit::clearControlledCamera();
  MapKit::moveTo(kOriginLatitude, kOriginLongitude, 220.0, 0.0, 45.0);
  EXPECT_EQ(renderCamera->transform().position(), at);
}

TEST_F(MapCamera, CharacterSelectionTakesTheCameraBackFromARunningMapKit) {
  // No camera steps, which would hand the camera over again.
  LocationTracking::locationEnabled = false;
  MapKit::setControlledCamera(renderCamera);
  GameObject::create("CharacterSelection")->addComponent<CharacterSelectionController>();
  step();
  ASSERT_TRUE(MapKit::isRunning());
  EXPECT_FALSE(MapKit::hasControlledCamera());

  // Without a map view the kit is not running, and nothing is asked of it.
  GameObject::destroy(GameObject::find("MapView"));
  EXPECT_FALSE(MapKit::isRunning());
  MapKit::setControlledCamera(renderCamera);
  GameObject::create("CharacterSelection")->addComponent<CharacterSelectionController>();
  step();
  EXPECT_TRUE(MapKit::hasControlledCamera());
}

}  // namespace
}  // namespace meridian
