// The gpsd backend against a fake daemon on loopback, which lets each test decide
// exactly what is reported, and against the real daemon fed NMEA sentences.

#include "platform/gpsd_location_service.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/client_logic.h"
#include "core/map_singleton_handler.h"
#include "core/text.h"
#include "fake_gpsd.h"
#include "location/location_tracking.h"
#include "net/client_socket_thread.h"
#include "net/network_interface.h"
#include "platform/compass.h"
#include "platform/device_services.h"
#include "platform/game_object.h"
#include "platform/motion_sensors.h"
#include "platform/scene_manager.h"
#include "real_gpsd.h"
#include "support/engine_test.h"

namespace meridian {
namespace {

using namespace std::chrono_literals;
using testing::FakeGpsd;

constexpr auto kSafetyNet = 20s;

GpsdLocationService::Options at(const std::string& port, std::chrono::milliseconds retryDelay = 10ms) {
  return {"127.0.0.1", port, retryDelay, 5000ms};
}

// Blocks until the condition holds after some change of the service; false when
// nothing changes for the whole safety net.
bool waitFor(const GpsdLocationService& service, const std::function<bool()>& condition) {
  std::uint64_t seen = service.changes();
  while (!condition()) {
    std::uint64_t now = service.waitForChange(seen, kSafetyNet);
    if (now == seen) return false;
    seen = now;
  }
  return true;
}

bool reaches(const GpsdLocationService& service, LocationServiceStatus status) {
  return waitFor(service, [&] { return service.status() == status; });
}

// A port on which nothing listens.
std::string closedPort() {
  std::string port;
  {
    FakeGpsd probe;
    port = probe.port();
  }
  return port;
}

using Gpsd = testing::EngineTest;

TEST_F(Gpsd, FixModesBecomeStatusAndFixesBecomeSamples) {
  FakeGpsd gpsd;
  GpsdLocationService service(at(gpsd.port()));
  EXPECT_EQ(service.status(), LocationServiceStatus::Stopped);
  EXPECT_TRUE(service.isEnabledByUser());
  service.start(2000.0f, 10.0f);
  EXPECT_EQ(service.status(), LocationServiceStatus::Initializing);
  ASSERT_TRUE(gpsd.awaitWatchers(1));

  gpsd.send(R"({"class":"TPV","device":"/dev/ttyACM0","mode":1,"time":"2024-05-01T09:59:59.000Z"})");
  gpsd.send(R"({"class":"SKY","device":"/dev/ttyACM0","satellites":[]})");
  ASSERT_TRUE(waitFor(service, [&] { return service.changes() >= 5; }));  // VERSION, DEVICES, WATCH, TPV, SKY
  EXPECT_EQ(service.status(), LocationServiceStatus::Initializing);
  EXPECT_EQ(service.lastData(), LocationSample{});

  gpsd.send(R"({"class":"TPV","device":"/dev/ttyACM0","mode":3,"time":"2024-05-01T10:00:00.500Z",)"
            R"("lat":47.5,"lon":8.25,"altHAE":457.5,"altMSL":410.5,"epx":3.0,"epy":4.0,"epv":6.0,"track":45.0,"speed":1.2})");
  ASSERT_TRUE(reaches(service, LocationServiceStatus::Running));
  LocationSample fix = service.lastData();
  EXPECT_EQ(fix.timestamp, 1714557600.5);
  EXPECT_EQ(fix.latitude, 47.5f);
  EXPECT_EQ(fix.longitude, 8.25f);
  EXPECT_EQ(fix.altitude, 410.5f);
  EXPECT_EQ(fix.horizontalAccuracy, 5.0f);
  EXPECT_EQ(fix.verticalAccuracy, 6.0f);
  EXPECT_EQ(service.course(), 45.0f);

  // About a metre away: within the update distance, so the sample stays.
  gpsd.send(R"({"class":"TPV","mode":3,"lat":47.50001,"lon":8.25,"epx":1.0,"epy":1.0,"epv":1.0})");
  // A 2D fix further off, with eph and no altitude or course.
  gpsd.send(R"({"class":"TPV","mode":2,"time":"2024-05-01T10:00:05Z","lat":47.6,"lon":8.3,"eph":7.5})");
  ASSERT_TRUE(waitFor(service, [&] { return service.lastData().latitude == 47.6f; }));
  fix = service.lastData();
  EXPECT_EQ(fix.horizontalAccuracy, 7.5f);
  EXPECT_EQ(fix.verticalAccuracy, 0.0f);
  EXPECT_EQ(fix.altitude, 0.0f);
  EXPECT_EQ(service.course(), std::nullopt);

  // The receiver loses its fix: back to initializing, the last sample kept.
  gpsd.send(R"({"class":"TPV","mode":1})");
  ASSERT_TRUE(reaches(service, LocationServiceStatus::Initializing));
  EXPECT_EQ(service.lastData().latitude, 47.6f);

  service.stop();
  EXPECT_EQ(service.status(), LocationServiceStatus::Stopped);
}

TEST_F(Gpsd, AMissingDaemonIsAFailedServiceThatIsReportedOnce) {
  std::string port = closedPort();
  GpsdLocationService service(at(port));
  for (int attempt = 0; attempt < 3; ++attempt) {
    service.stop();
    service.start();
    ASSERT_TRUE(reaches(service, LocationServiceStatus::Failed)) << attempt;
  }
  std::vector<LogLine> lines = log.lines();
  std::string prefix = "gpsd at 127.0.0.1:" + port + " unavailable: ";
  auto reported = std::count_if(lines.begin(), lines.end(), [&](const LogLine& l) {
    return l.level == LogLevel::Warning && l.text.starts_with(prefix);
  });
  EXPECT_EQ(reported, 1);
}

TEST_F(Gpsd, ADroppedDaemonIsRestartedByTheTrackerAfterTheRetryDelay) {
  FakeGpsd gpsd;
  constexpr auto kRetry = 200ms;
  auto service = std::make_shared<GpsdLocationService>(at(gpsd.port(), kRetry));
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
  auto service = std::make_shared<GpsdLocationService>(at(gpsd.port()));
  DeviceServices::install({service, std::make_shared<FixedCompass>(90.0f), std::make_shared<SimulatedMotionSensors>()});
  SceneManager::registerScene("encounter", [] {});
  SceneManager::loadScene("encounter");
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
  EXPECT_STREQ(LocationTracking::statusText(), "waiting for a position fix");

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
