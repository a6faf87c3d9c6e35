// The gpsd backend against a fake daemon on loopback, which lets each test decide
// exactly what is reported.

#include "platform/backends/gpsd_location_service.h"

#include <gtest/gtest.h>

#include "support/engine_test.h"
#include "support/fake_gpsd.h"
#include "support/gpsd_waits.h"

namespace meridian {
namespace {

using namespace std::chrono_literals;
using testing::FakeGpsd;

using testing::gpsdAt;
using testing::reaches;
using testing::waitFor;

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
  GpsdLocationService service(gpsdAt(gpsd.port()));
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

  gpsd.send(
      R"({"class":"TPV","device":"/dev/ttyACM0","mode":3,"time":"2024-05-01T10:00:00.500Z",)"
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
  GpsdLocationService service(gpsdAt(port));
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

}  // namespace
}  // namespace meridian
