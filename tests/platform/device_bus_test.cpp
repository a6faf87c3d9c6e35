// The backends on the system D-Bus, GeoClue2 and iio-sensor-proxy's compass, against
// stand-ins on a private bus of each test's own.

#include <gtest/gtest.h>

#include <optional>

#include "platform/backends/geoclue_location_service.h"
#include "platform/backends/sensor_compass.h"
#include "platform/backends/simulated_location_service.h"
#include "platform/device/device_settings.h"
#include "platform/engine/log.h"
#include "support/engine_test.h"
#include "support/fake_device_bus.h"

namespace meridian {
namespace {

using testing::FakeGeoClue;
using testing::FakeSensorProxy;
using testing::PrivateSystemBus;
using testing::waitUntil;

class DeviceBus : public testing::EngineTest {
 protected:
  void SetUp() override {
    testing::EngineTest::SetUp();
    if (!bus.why().empty()) GTEST_SKIP() << bus.why();
  }
  static GeoClueLocationService::Options quickRetry() { return {"org.example.meridian", std::chrono::milliseconds(0)}; }

  PrivateSystemBus bus;
};

TEST_F(DeviceBus, GeoClueIsAskedAsConfiguredAndItsLocationsBecomeSamples) {
  FakeGeoClue geoclue(bus.address());
  GeoClueLocationService service(quickRetry());
  service.start(10.0f, 25.0f);
  EXPECT_EQ(service.status(), LocationServiceStatus::Initializing);
  ASSERT_TRUE(geoclue.waitForStarts(1));
  FakeGeoClue::Asked asked = geoclue.asked();
  EXPECT_EQ(asked.desktopId, "org.example.meridian");
  EXPECT_EQ(asked.accuracyLevel, GeoClueLocationService::kExact);
  EXPECT_EQ(asked.distanceThreshold, 25u);
  ASSERT_TRUE(waitUntil(service, [&] { return !service.statusText().empty(); }));
  EXPECT_EQ(service.status(), LocationServiceStatus::Initializing);
  EXPECT_EQ(service.statusText(), "waiting for a GeoClue position fix");

  // A walked track: every fix replaces the sample, with what GeoClue knows of it.
  const FakeGeoClue::Fix track[] = {
      {46.2044, 6.1432, 12.0, 375.0, 1.5, 90.0, 1714557600},
      {46.2046, 6.1435, 8.0, -1.7976931348623157e308, -1.0, -1.0, 0},
  };
  geoclue.send(track[0]);
  ASSERT_TRUE(waitUntil(service, [&] { return service.status() == LocationServiceStatus::Running; }));
  LocationSample fix = service.lastData();
  EXPECT_EQ(fix.timestamp, 1714557600.0);
  EXPECT_EQ(fix.latitude, 46.2044f);
  EXPECT_EQ(fix.longitude, 6.1432f);
  EXPECT_EQ(fix.altitude, 375.0f);
  EXPECT_EQ(fix.horizontalAccuracy, 12.0f);
  EXPECT_EQ(service.course(), 90.0f);
  EXPECT_EQ(service.speed(), 1.5f);
  EXPECT_EQ(service.statusText(), "");

  // Unknown altitude, speed and heading; no time stamp: the time of arrival.
  geoclue.send(track[1]);
  ASSERT_TRUE(waitUntil(service, [&] { return service.lastData().latitude == 46.2046f; }));
  fix = service.lastData();
  EXPECT_EQ(fix.longitude, 6.1435f);
  EXPECT_EQ(fix.altitude, 0.0f);
  EXPECT_GT(fix.timestamp, 1714557600.0);
  EXPECT_EQ(service.course(), std::nullopt);
  EXPECT_EQ(service.speed(), std::nullopt);

  service.stop();
  EXPECT_EQ(service.status(), LocationServiceStatus::Stopped);
}

TEST(GeoClueAccuracy, TheWantedAccuracyMapsOntoGeoCluesLevels) {
  const std::pair<float, unsigned> cases[] = {
      {5.0f, GeoClueLocationService::kExact},    {100.0f, GeoClueLocationService::kExact},
      {500.0f, GeoClueLocationService::kStreet}, {3000.0f, GeoClueLocationService::kNeighborhood},
      {20000.0f, GeoClueLocationService::kCity}, {1e6f, GeoClueLocationService::kCountry},
  };
  for (auto [metres, level] : cases) EXPECT_EQ(GeoClueLocationService::accuracyLevelFor(metres), level) << metres;
}

TEST_F(DeviceBus, GeoClueFailuresGiveTheirStatusesAndSayWhy) {
  {
    // Nothing owns GeoClue's name, and this bus cannot start it.
    GeoClueLocationService service(quickRetry());
    service.start();
    ASSERT_TRUE(waitUntil(service, [&] { return service.status() == LocationServiceStatus::Failed; }));
    EXPECT_TRUE(service.isEnabledByUser());
    EXPECT_EQ(service.statusText(), "GeoClue is not installed");
    EXPECT_TRUE(log.containsPrefix("GeoClue is not installed: GetClient: "));
  }
  {
    FakeGeoClue geoclue(bus.address(), /*refuse=*/true);
    GeoClueLocationService service(quickRetry());
    service.start();
    ASSERT_TRUE(waitUntil(service, [&] { return service.status() == LocationServiceStatus::Failed; }));
    EXPECT_FALSE(service.isEnabledByUser());
    EXPECT_EQ(service.statusText(), "location refused by GeoClue's permission settings");
    EXPECT_TRUE(log.contains(LogLevel::Warning,
                             "location refused by GeoClue's permission settings: Start: "
                             "'meridian-client' disallowed, no agent for UID 1000"));
  }
  {
    FakeGeoClue geoclue(bus.address());
    GeoClueLocationService service(quickRetry());
    service.start();
    ASSERT_TRUE(geoclue.waitForStarts(1));
    geoclue.send({47.0, 8.0});
    ASSERT_TRUE(waitUntil(service, [&] { return service.status() == LocationServiceStatus::Running; }));
    geoclue.vanish();
    ASSERT_TRUE(waitUntil(service, [&] { return service.status() == LocationServiceStatus::Failed; }));
    EXPECT_TRUE(service.isEnabledByUser());
    EXPECT_EQ(service.statusText(), "GeoClue has stopped");
    EXPECT_TRUE(log.contains(LogLevel::Warning, "GeoClue has stopped: its service has left the system bus"));
    // The last position stays, as with every backend.
    EXPECT_EQ(service.lastData().latitude, 47.0f);
  }
}

TEST_F(DeviceBus, AFailedGeoClueIsAskedAgainOnlyAfterTheRetryDelay) {
  std::optional<FakeGeoClue> geoclue(std::in_place, bus.address());
  {
    GeoClueLocationService service({"org.example.meridian", std::chrono::hours(1)});
    service.start();
    ASSERT_TRUE(geoclue->waitForStarts(1));
    geoclue->vanish();
    ASSERT_TRUE(waitUntil(service, [&] { return service.status() == LocationServiceStatus::Failed; }));
    geoclue.emplace(bus.address());
    // The game restarts a failed service every frame.
    for (int frame = 0; frame < 50; ++frame) {
      service.stop();
      service.start();
    }
    // Going, the service's worker runs what was posted before it ends.
  }
  EXPECT_EQ(geoclue->asked().starts, 0);

  // Without a delay, the restart after a failure asks again.
  GeoClueLocationService service(quickRetry());
  service.start();
  ASSERT_TRUE(geoclue->waitForStarts(1));
  geoclue->vanish();
  ASSERT_TRUE(waitUntil(service, [&] { return service.status() == LocationServiceStatus::Failed; }));
  geoclue.emplace(bus.address());
  service.stop();
  service.start();
  EXPECT_TRUE(geoclue->waitForStarts(1));
}

TEST_F(DeviceBus, TheSensorCompassIsClaimedWhileItLivesAndFollowsTheHeading) {
  FakeSensorProxy proxy(bus.address(), /*hasCompass=*/true, 270.0);
  {
    std::shared_ptr<SensorCompass> compass = SensorCompass::claim();
    ASSERT_TRUE(compass);
    EXPECT_EQ(proxy.claims(), 1);
    compass->setEnabled(true);
    EXPECT_EQ(compass->trueHeading(), 270.0f);
    proxy.setHeading(33.5);
    ASSERT_TRUE(waitUntil(*compass, [&] { return compass->trueHeading() == 33.5f; }));
    // A negative heading is the proxy's "none yet": the last one stays.
    proxy.setHeading(-1.0);
    proxy.setHeading(360.0);
    ASSERT_TRUE(waitUntil(*compass, [&] { return compass->trueHeading() == 0.0f; }));
    EXPECT_EQ(proxy.releases(), 0);
  }
  EXPECT_EQ(proxy.releases(), 1);
}

TEST_F(DeviceBus, WithoutAProxyOrWithoutACompassThereIsNoSensorCompass) {
  EXPECT_FALSE(SensorCompass::claim());
  EXPECT_TRUE(log.containsPrefix("No sensor compass: no sensor proxy: "));
  FakeSensorProxy proxy(bus.address(), /*hasCompass=*/false);
  EXPECT_FALSE(SensorCompass::claim());
  EXPECT_TRUE(log.contains("No sensor compass: the sensor proxy has no compass"));
  EXPECT_EQ(proxy.claims(), 0);
  EXPECT_FALSE(makeDeviceServices("fixed:1,2", "sensor").compass);
}

TEST_F(DeviceBus, AutoTakesTheServicesThatAnswer) {
  {
    FakeGeoClue geoclue(bus.address());
    FakeSensorProxy proxy(bus.address(), /*hasCompass=*/true, 90.0);
    DeviceServices services = makeDeviceServices("auto", "auto");
    EXPECT_TRUE(std::dynamic_pointer_cast<GeoClueLocationService>(services.location));
    EXPECT_TRUE(std::dynamic_pointer_cast<SensorCompass>(services.compass));
    EXPECT_TRUE(std::dynamic_pointer_cast<GeoClueLocationService>(makeDeviceServices("geoclue", "0").location));
  }
  // Neither GeoClue nor a sensor proxy (nor, on a test machine, gpsd at its standard
  // port): the fixed test position, said so, and the direction of travel.
  DeviceServices services = makeDeviceServices("auto", "auto");
  auto simulated = std::dynamic_pointer_cast<SimulatedLocationService>(services.location);
  ASSERT_TRUE(simulated);
  simulated->start();
  EXPECT_EQ(simulated->lastData().latitude, static_cast<float>(DeviceServices::kDefaultLatitude));
  EXPECT_TRUE(log.contains(LogLevel::Warning,
                           "Neither GeoClue nor gpsd at localhost:2947 answers: playing at the "
                           "fixed test position, not where the device is"));
  EXPECT_TRUE(std::dynamic_pointer_cast<TravelCompass>(services.compass));
}

}  // namespace
}  // namespace meridian
