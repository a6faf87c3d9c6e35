// Location tracking on the gpsd backend: a dropped daemon is restarted, and the real
// daemon fed NMEA sentences without a fix and then with one.

#include "core/scene_names.h"
#include "platform/backends/gpsd_location_service.h"

#include <gtest/gtest.h>

#include "core/client_logic.h"
#include "core/map_singleton_handler.h"
#include "location/location_tracking.h"
#include "net/client_socket_thread.h"
#include "net/network_interface.h"
#include "platform/device/compass.h"
#include "platform/device/device_services.h"
#include "platform/device/motion_sensors.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene_manager.h"
#include "support/engine_test.h"
#include "support/fake_gpsd.h"
#include "support/gpsd_waits.h"
#include "support/real_gpsd.h"
#include "wire/text.h"

namespace meridian {
namespace {

using namespace std::chrono_literals;
using testing::FakeGpsd;

using testing::gpsdAt;
using testing::reaches;
using testing::waitFor;

using Gpsd = testing::EngineTest;

TEST_F(Gpsd, ADroppedDaemonIsRestartedByTheTrackerAfterTheRetryDelay) {
  FakeGpsd gpsd;
  constexpr auto kRetry = 200ms;
  auto service = std::make_shared<GpsdLocationService>(gpsdAt(gpsd.port(), kRetry));
  DeviceServices::install({service, nullptr, std::make_shared<SimulatedMotionSensors>()});
  ObjectRef facade = GameObject::create("NetworkInterface");
  facade->setActive(false);
  auto& network = facade->addComponent<NetworkInterface>();
  auto& status = GameObject::create("Status")->addComponent<Text>();
  network.outputConnectionText = &status;
  NetworkInterface::singleton = &network;
  GameObject::create("Location")->addComponent<LocationTracking>();

  step();
  ASSERT_TRUE(gpsd.awaitWatchers(1));
  gpsd.send(R"({"class":"TPV","mode":3,"lat":1.5,"lon":2.5,"altMSL":3,"eph":4,"epv":5})");
  ASSERT_TRUE(reaches(*service, LocationServiceStatus::Running));
  step();
  EXPECT_EQ(LocationTracking::lastLocation.latitude, 1.5f);
  EXPECT_EQ(LocationTracking::lastAccuracy, 9.0f);

  gpsd.hangUp();
  ASSERT_TRUE(reaches(*service, LocationServiceStatus::Failed));
  // Frame after frame the tracker restarts it; the worker waits out the delay once.
  for (int i = 0; i < 5; ++i) {
    step();
    EXPECT_NE(service->status(), LocationServiceStatus::Failed);
  }
  EXPECT_EQ(status.text, "Location service starting...");
  ASSERT_TRUE(gpsd.awaitWatchers(2));
  std::vector<std::chrono::steady_clock::time_point> accepted = gpsd.acceptTimes();
  ASSERT_EQ(accepted.size(), 2u);
  EXPECT_GE(accepted[1] - accepted[0], kRetry);
  gpsd.send(R"({"class":"TPV","mode":2,"lat":1.6,"lon":2.5,"eph":4})");
  ASSERT_TRUE(reaches(*service, LocationServiceStatus::Running));
  step();
  EXPECT_EQ(LocationTracking::lastLocation.latitude, 1.6f);
}

// The LOCATION texts queued so far.
std::vector<std::string> locationReports() {
  std::vector<std::string> out;
  for (const std::string& text : NetworkInterface::ClientSocketThread::SendQueue.CopyToArray()) {
    if (text.starts_with("LOCATION ")) out.push_back(text);
  }
  return out;
}

TEST_F(Gpsd, BeforeTheReceiversFirstFixNothingIsReportedAndTheFirstReportLiesOnTheTrack) {
  testing::RealGpsd gpsd;
  if (!gpsd.running()) GTEST_SKIP() << gpsd.why();
  auto service = std::make_shared<GpsdLocationService>(gpsdAt(gpsd.port()));
  DeviceServices::install({service, std::make_shared<FixedCompass>(90.0f), std::make_shared<SimulatedMotionSensors>()});
  SceneManager::registerScene(assets::kEncounter, [] {});
  SceneManager::loadScene(assets::kEncounter);
  GameObject::create("MapSingletonHandler")->addComponent<MapSingletonHandler>();
  GameObject::create("ClientLogic")->addComponent<ClientLogic>();
  GameObject::create("Location")->addComponent<LocationTracking>();
  // The tracker starts the service: the frame's report would be the first one.
  step(1.0625);
  ASSERT_TRUE(waitFor(*service, [&] { return service->changes() >= 3; }));  // VERSION, DEVICES, WATCH
  const std::uint64_t watching = service->changes();

  // A receiver that sees no satellites yet: gpsd reports fix mode 1.
  for (int second = 0; second < 3; ++second) {
    const std::string time = "1200" + text::formatInt(second + 10) + ".00";
    ASSERT_TRUE(gpsd.send("GPGGA," + time + ",,,,,0,00,99.99,,,,,,"));
    ASSERT_TRUE(gpsd.send("GPRMC," + time + ",V,,,,,,,020127,,,N"));
  }
  ASSERT_TRUE(waitFor(*service, [&] { return service->changes() >= watching + 2; }));
  for (int frame = 0; frame < 4; ++frame) step(1.0625);
  EXPECT_EQ(service->status(), LocationServiceStatus::Initializing);
  EXPECT_EQ(locationReports(), std::vector<std::string>{});
  EXPECT_FALSE(LocationTracking::startingLocationSent);
  EXPECT_EQ(LocationTracking::statusText(), "waiting for a position fix");

  // Then the first fix, at 46.5 N 6.625 E.
  ASSERT_TRUE(gpsd.send("GPGGA,120020.00,4630.0000,N,00637.5000,E,1,08,0.9,410.0,M,47.0,M,,"));
  ASSERT_TRUE(gpsd.send("GPRMC,120020.00,A,4630.0000,N,00637.5000,E,0.5,0.0,020127,,,A"));
  ASSERT_TRUE(reaches(*service, LocationServiceStatus::Running));
  step(1.0625);
  step(1.0625);
  std::vector<std::string> reports = locationReports();
  ASSERT_FALSE(reports.empty());
  EXPECT_TRUE(reports.front().starts_with("LOCATION 46.5 6.625 410 90 ")) << reports.front();
  EXPECT_EQ(LocationTracking::startingLatitude, 46.5);
  EXPECT_EQ(LocationTracking::startingLongitude, 6.625);
}

}  // namespace
}  // namespace meridian
