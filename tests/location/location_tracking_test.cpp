#include "location/location_tracking.h"
#include "core/scene_names.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/client_logic.h"
#include "net/network_interface.h"
#include "platform/backends/simulated_location_service.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene_manager.h"
#include "screens/encounter_interface_handler.h"
#include "support/engine_test.h"

namespace meridian {
namespace {

TEST(LocalFrame, ConvertsBothWaysAroundTheOrigin) {
  LocationTracking::resetClassState();
  // Before the first report the origin is (0, 0).
  LocationTracking::LocalPoint far = LocationTracking::toLocalFrame(45.0, 7.0);
  EXPECT_DOUBLE_EQ(far.z, 45.0 * 110000.0);
  EXPECT_DOUBLE_EQ(far.x, 7.0 * 110000.0);

  LocationTracking::startingLatitude = 47.3769;
  LocationTracking::startingLongitude = 8.5417;
  // A degree counts as 110000 m on both axes, with no correction for the latitude: 0.001 degrees
  // gives 110 m, in x for longitude and in z for latitude.
  LocationTracking::LocalPoint near = LocationTracking::toLocalFrame(47.3779, 8.5427);
  EXPECT_NEAR(near.x, 110.0, 1e-9);
  EXPECT_NEAR(near.z, 110.0, 1e-9);
  EXPECT_EQ(near.at(3.5f), glm::vec3(110.0f, 3.5f, 110.0f));

  LocationTracking::Geographic back = LocationTracking::toGeographic(near.x, near.z);
  EXPECT_NEAR(back.latitude, 47.3779, 1e-12);
  EXPECT_NEAR(back.longitude, 8.5427, 1e-12);
  // Zero metres add nothing to the origin, so it must come back exactly. The round trip above goes
  // through a multiplication and a division and needs a tolerance.
  LocationTracking::Geographic origin = LocationTracking::toGeographic(0.0, 0.0);
  EXPECT_EQ(origin.latitude, 47.3769);
  EXPECT_EQ(origin.longitude, 8.5417);
  LocationTracking::resetClassState();
}

class LocationTrackingTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    SceneManager::registerScene(assets::kMainMenu, [] {});
    SceneManager::registerScene(assets::kEncounter, [] {});
    SceneManager::loadScene(assets::kMainMenu);
    sim = std::make_shared<SimulatedLocationService>(GeoPoint{47.5, 8.25, 410.0});
    sim->setAccuracy(12.0f, 8.0f);
    compass = std::make_shared<FixedCompass>(90.0f);
    motion = std::make_shared<SimulatedMotionSensors>();
    motion->orientation = DeviceOrientation::Portrait;
    motion->accelerationValue = {0.1f, -0.9f, 0.2f};
    motion->gravityValue = {0.0f, -1.0f, 0.0f};
  }

  void install(bool withCompass = true) { DeviceServices::install({sim, withCompass ? compass : nullptr, motion}); }

  LocationTracking& makeTracker() { return GameObject::create("Location")->addComponent<LocationTracking>(); }

  // The main menu's status line, reachable through the network facade, whose own
  // object stays inactive so that it never starts a connection.
  Text& statusLine() {
    ObjectRef facade = GameObject::create("NetworkInterface");
    // The order matters: the object is switched off before the component goes on, so
    // NetworkInterface is not active at any moment. The singleton is then set by hand to a bare
    // pointer.
    facade->setActive(false);
    auto& network = facade->addComponent<NetworkInterface>();
    auto& text = GameObject::create("Status")->addComponent<Text>();
    network.outputConnectionText = &text;
    NetworkInterface::singleton = &network;
    return text;
  }

  std::shared_ptr<SimulatedLocationService> sim;
  std::shared_ptr<FixedCompass> compass;
  std::shared_ptr<SimulatedMotionSensors> motion;
};

TEST_F(LocationTrackingTest, StartUpStartsTheServiceAndTakesTheFirstReadings) {
  install();
  makeTracker();
  step();
  EXPECT_EQ(sim->startCount(), 1);
  EXPECT_EQ(sim->desiredAccuracy(), 2000.0f);
  EXPECT_EQ(sim->updateDistance(), 1.0f);
  EXPECT_TRUE(compass->enabled());
  EXPECT_TRUE(LocationTracking::locationEnabled);
  EXPECT_EQ(LocationTracking::lastDirection, compass.get());
  EXPECT_EQ(LocationTracking::lastDirection->trueHeading(), 90.0f);
  EXPECT_EQ(LocationTracking::lastLocation.latitude, 47.5f);
  EXPECT_EQ(LocationTracking::lastLocation.longitude, 8.25f);
  EXPECT_EQ(LocationTracking::lastLocation.altitude, 410.0f);
  EXPECT_EQ(LocationTracking::lastAccuracy, 20.0f);
  EXPECT_EQ(LocationTracking::lastOrientation, 1);
  EXPECT_EQ(LocationTracking::lastAcceleration, glm::vec3(0.1f, -0.9f, 0.2f));
  EXPECT_EQ(LocationTracking::lastGravityDirection, glm::vec3(0.0f, -1.0f, 0.0f));
  EXPECT_TRUE(LocationTracking::locationReady);

  SceneManager::loadScene(assets::kEncounter);
  step();
  EXPECT_TRUE(GameObject::find("Location"));
  EXPECT_EQ(sim->startCount(), 1);
}

TEST_F(LocationTrackingTest, WithoutACompassTheDirectionStaysNull) {
  install(false);
  makeTracker();
  steps(3);
  EXPECT_EQ(LocationTracking::lastDirection, nullptr);
  EXPECT_TRUE(LocationTracking::locationEnabled);
}

TEST_F(LocationTrackingTest, AccuracySettlesTowardsJustBelowTheLastAccuracy) {
  install();
  makeTracker();
  step();
  // Two stored single-precision steps per frame.
  float expected = 1000.0f + 20.0f * 0.001f;
  // In numbers: 1000 + 20 * 0.001 = 1000.02, and less a thousandth of itself that is 999.01998.
  // The average comes to rest where a = (a + 0.02) * 0.999, which is 19.98, a little under the
  // accuracy of 20.
  expected = expected - expected * 0.001f;
  EXPECT_EQ(LocationTracking::averageAccuracy, expected);
  float previous = LocationTracking::averageAccuracy;
  // 0.999 to the power of 20000 is about 2e-9, so the starting value of 1000 has died away by the
  // end. Close to the resting point a step can be too small for a float to show, hence the check
  // for "not greater" instead of "less".
  for (int i = 0; i < 20000; ++i) {
    step();
    ASSERT_LE(LocationTracking::averageAccuracy, previous);
    previous = LocationTracking::averageAccuracy;
  }
  EXPECT_NEAR(LocationTracking::averageAccuracy, 19.98f, 0.01f);
}

TEST_F(LocationTrackingTest, NothingIsSampledWhileTheServiceInitializes) {
  sim->setStartupDelay(2.0);
  install();
  makeTracker();
  steps(10, 0.1);  // one second
  EXPECT_EQ(LocationTracking::averageAccuracy, 1000.0f);
  EXPECT_EQ(LocationTracking::lastLocation, LocationSample{});
  EXPECT_FALSE(LocationTracking::locationReady);
  EXPECT_EQ(LocationTracking::statusText(), "waiting for a position fix");
  EXPECT_EQ(sim->startCount(), 1);
  steps(15, 0.1);
  EXPECT_EQ(LocationTracking::lastLocation.latitude, 47.5f);
  EXPECT_LT(LocationTracking::averageAccuracy, 1000.0f);
  EXPECT_TRUE(LocationTracking::locationReady);
  EXPECT_EQ(LocationTracking::statusText(), "");
}

TEST_F(LocationTrackingTest, AFailedServiceIsRestartedWithDefaultsAndTheFrameEndsThere) {
  install();
  Text& status = statusLine();
  makeTracker();
  step();
  float before = LocationTracking::averageAccuracy;
  // The position changes before the failure, so a sample taken in the restart frame would show up
  // as 47.6 instead of 47.5.
  sim->setPosition({47.6, 8.3, 0.0});
  sim->scheduleFailure(0.0);

  step();
  EXPECT_EQ(sim->startCount(), 2);
  // The first start asked for 2000 and 1; the restart leaves both values to the service's
  // defaults, 10 and 10. With no startup delay set, the service is running again at once.
  EXPECT_EQ(sim->desiredAccuracy(), 10.0f);
  EXPECT_EQ(sim->updateDistance(), 10.0f);
  EXPECT_EQ(sim->status(), LocationServiceStatus::Running);
  EXPECT_EQ(status.text, "Location service starting...");
  // The restart ends the frame: no sample, no smoothing.
  EXPECT_EQ(LocationTracking::averageAccuracy, before);
  EXPECT_EQ(LocationTracking::lastLocation.latitude, 47.5f);

  step();
  EXPECT_EQ(LocationTracking::lastLocation.latitude, 47.6f);
  EXPECT_LT(LocationTracking::averageAccuracy, before);
}

TEST_F(LocationTrackingTest, AStoppedServiceIsRestartedEvenWithoutAStatusLine) {
  // No facade is created in this test, so the restart has to manage without a text to write to.
  install();
  makeTracker();
  step();
  sim->stop();
  step();
  EXPECT_EQ(sim->startCount(), 2);
  EXPECT_EQ(sim->status(), LocationServiceStatus::Running);
}

TEST_F(LocationTrackingTest, WithoutPermissionTheScreenSaysSoAndTheOldAccuracyIsSmoothed) {
  install();
  auto& screen = GameObject::create("Encounter")->addComponent<EncounterInterfaceHandler>();
  auto& line = GameObject::create("GPS")->addComponent<Text>();
  screen.DebugGPSAccuracy = &line;
  makeTracker();
  step();
  ASSERT_TRUE(LocationTracking::locationEnabled);

  // Position and accuracy change along with the permission, so the old 47.5 and 20 below prove
  // that no sample was taken; a new one would have given an accuracy of 500 + 500 = 1000.
  sim->setUserPermission(false);
  sim->setPosition({10.0, 10.0, 0.0});
  sim->setAccuracy(500.0f, 500.0f);
  float before = LocationTracking::averageAccuracy;
  step();
  EXPECT_FALSE(LocationTracking::locationEnabled);
  EXPECT_EQ(line.text, "Location not enabled!?");
  EXPECT_EQ(LocationTracking::lastLocation.latitude, 47.5f);
  EXPECT_EQ(LocationTracking::lastAccuracy, 20.0f);
  // Unlike a restart, a missing permission does not end the frame: the average takes one more
  // step, using the stored accuracy of 20.
  float expected = before + 20.0f * 0.001f;
  expected = expected - expected * 0.001f;
  EXPECT_EQ(LocationTracking::averageAccuracy, expected);
}

TEST_F(LocationTrackingTest, QuittingStopsTheService) {
  install();
  ObjectRef tracker = GameObject::create("Location");
  tracker->addComponent<LocationTracking>();
  step();
  ASSERT_EQ(sim->status(), LocationServiceStatus::Running);
  // The fixture shares ownership of the service, so its status can still be asked for after the
  // tracker is gone.
  GameObject::destroy(tracker);
  EXPECT_EQ(sim->status(), LocationServiceStatus::Stopped);
}

TEST_F(LocationTrackingTest, EngineResetBringsBackTheSimulatedDefault) {
  // This set has no compass. The reset replaces the whole set, so the fixture's sim is no longer
  // the current service and a compass is present again, to which lastDirection then points.
  install(false);
  Engine::reset();
  const DeviceServices& services = DeviceServices::current();
  ASSERT_NE(services.location, sim);
  ASSERT_TRUE(services.compass);
  makeTracker();
  step();
  EXPECT_TRUE(LocationTracking::locationEnabled);
  EXPECT_EQ(LocationTracking::lastDirection, services.compass.get());
  EXPECT_EQ(LocationTracking::lastLocation.latitude, static_cast<float>(DeviceServices::kDefaultLatitude));
  EXPECT_EQ(LocationTracking::lastLocation.longitude, static_cast<float>(DeviceServices::kDefaultLongitude));
}

}  // namespace
}  // namespace meridian
