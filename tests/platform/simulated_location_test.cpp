#include "platform/backends/simulated_location_service.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "platform/device/compass.h"
#include "platform/device/device_settings.h"
#include "support/engine_test.h"

namespace meridian {
namespace {

using SimulatedLocation = testing::EngineTest;

// One hundredth of a degree of longitude at the equator, in metres.
const double kStretch = distanceInMeters(0.0, 0.0, 0.0, 0.01);

TEST(Geodesy, DistanceAndBearingOnTheSphere) {
  EXPECT_NEAR(kStretch, 1111.95, 0.01);
  EXPECT_NEAR(distanceInMeters(47.0, 8.0, 48.0, 8.0), 111195.08, 0.01);
  EXPECT_DOUBLE_EQ(bearingInDegrees(0.0, 0.0, 1.0, 0.0), 0.0);
  EXPECT_DOUBLE_EQ(bearingInDegrees(0.0, 0.0, 0.0, 1.0), 90.0);
  EXPECT_DOUBLE_EQ(bearingInDegrees(1.0, 0.0, 0.0, 0.0), 180.0);
  EXPECT_DOUBLE_EQ(bearingInDegrees(0.0, 1.0, 0.0, 0.0), 270.0);
}

TEST_F(SimulatedLocation, ARouteMovesAtItsSpeedAndReportsItsBearing) {
  // East along the equator, then north.
  auto sim = std::make_shared<SimulatedLocationService>(
      Route::atSpeed({{0.0, 0.0, 0.0}, {0.0, 0.01, 0.0}, {0.01, 0.01, 100.0}}, 2.0));
  TravelCompass compass(sim);
  compass.setEnabled(true);
  EXPECT_EQ(sim->course(), std::nullopt);
  sim->start(10.0f, 0.0f);

  step(100.0);
  LocationSample s = sim->lastData();
  EXPECT_NEAR(distanceInMeters(0.0, 0.0, s.latitude, s.longitude), 200.0, 0.05);
  EXPECT_EQ(s.latitude, 0.0f);
  EXPECT_NEAR(compass.trueHeading(), 90.0f, 1e-4f);

  // Halfway up the northern stretch, and halfway up its climb.
  clock().advance((kStretch + kStretch / 2) / 2.0 - 100.0);
  s = sim->lastData();
  EXPECT_NEAR(s.longitude, 0.01f, 1e-6f);
  EXPECT_NEAR(s.latitude, 0.005f, 1e-6f);
  EXPECT_NEAR(s.altitude, 50.0f, 0.01f);
  EXPECT_NEAR(compass.trueHeading(), 0.0f, 1e-4f);

  // Past the end it rests on the last point and keeps the last heading.
  clock().advance(3600.0);
  s = sim->lastData();
  EXPECT_EQ(s.latitude, 0.01f);
  EXPECT_EQ(s.longitude, 0.01f);
  EXPECT_NEAR(compass.trueHeading(), 0.0f, 1e-4f);
}

TEST_F(SimulatedLocation, SamplesWaitForTheUpdateDistance) {
  auto sim = std::make_shared<SimulatedLocationService>(Route::atSpeed({{0.0, 0.0, 0.0}, {0.0, 0.01, 0.0}}, 1.0));
  sim->start(10.0f, 10.0f);
  LocationSample first = sim->lastData();
  clock().advance(5.0);
  EXPECT_EQ(sim->lastData(), first);
  clock().advance(6.0);
  LocationSample moved = sim->lastData();
  EXPECT_NEAR(distanceInMeters(0.0, 0.0, moved.latitude, moved.longitude), 11.0, 0.01);
  EXPECT_NEAR(moved.timestamp - first.timestamp, 11.0, 1e-6);
  // A new accuracy is a new sample even in place.
  sim->setAccuracy(3.0f, 4.0f);
  EXPECT_EQ(sim->lastData().horizontalAccuracy, 3.0f);
  EXPECT_EQ(sim->lastData().verticalAccuracy, 4.0f);
}

TEST_F(SimulatedLocation, ATimedRouteKeepsItsPaceAndItsClock) {
  auto sim = std::make_shared<SimulatedLocationService>(
      Route::timed({{1.0, 1.0, 0.0}, {1.0, 1.001, 0.0}, {1.0, 1.003, 0.0}}, {1000.0, 1010.0, 1010.0 + 60.0}));
  sim->start(10.0f, 0.0f);
  EXPECT_EQ(sim->lastData().timestamp, 1000.0);
  clock().advance(5.0);
  EXPECT_NEAR(sim->lastData().longitude, 1.0005f, 1e-6f);
  clock().advance(35.0);
  EXPECT_NEAR(sim->lastData().longitude, 1.002f, 1e-6f);
  EXPECT_EQ(sim->lastData().timestamp, 1040.0);
}

TEST_F(SimulatedLocation, StatusFollowsTheScript) {
  SimulatedLocationService sim(GeoPoint{1.0, 2.0, 3.0});
  sim.setStartupDelay(3.0);
  EXPECT_EQ(sim.status(), LocationServiceStatus::Stopped);
  sim.start();
  EXPECT_EQ(sim.status(), LocationServiceStatus::Initializing);
  EXPECT_EQ(sim.lastData(), LocationSample{});
  clock().advance(3.0);
  EXPECT_EQ(sim.status(), LocationServiceStatus::Running);
  EXPECT_EQ(sim.lastData().latitude, 1.0f);

  sim.scheduleFailure(10.0);
  clock().advance(9.0);
  EXPECT_EQ(sim.status(), LocationServiceStatus::Running);
  clock().advance(1.0);
  EXPECT_EQ(sim.status(), LocationServiceStatus::Failed);
  // The last sample outlives the failure; a restart clears it.
  EXPECT_EQ(sim.lastData().latitude, 1.0f);
  sim.stop();
  EXPECT_EQ(sim.status(), LocationServiceStatus::Stopped);
  sim.start();
  EXPECT_EQ(sim.status(), LocationServiceStatus::Initializing);
  clock().advance(3.0);
  EXPECT_EQ(sim.status(), LocationServiceStatus::Running);
}

// --- walking ------------------------------------------------------------------

constexpr GeoPoint kDesk{47.3769, 8.5417, 410.0};

double metresFrom(const GeoPoint& from, const LocationSample& s) {
  return distanceInMeters(from.latitude, from.longitude, s.latitude, s.longitude);
}

TEST_F(SimulatedLocation, AWalkAlongAHeadingKeepsItsPaceAndItsCourse) {
  struct Case {
    double bearing;
    double speed;
    double expectedCourse;
  };
  for (const Case& c : {Case{0.0, 1.4, 0.0}, Case{45.0, 1.4, 45.0}, Case{90.0, 4.0, 90.0}, Case{-135.0, 1.4, 225.0},
                        Case{710.0, 4.0, 350.0}}) {
    SCOPED_TRACE(c.bearing);
    auto sim = std::make_shared<SimulatedLocationService>(kDesk);
    TravelCompass compass(sim);
    compass.setEnabled(true);
    sim->start(10.0f, 1.0f);
    sim->walk(c.bearing, c.speed);
    EXPECT_TRUE(sim->walking());
    clock().advance(100.0);
    // Single-precision degrees blur a sample by under half a metre at this latitude.
    LocationSample s = sim->lastData();
    EXPECT_NEAR(metresFrom(kDesk, s), c.speed * 100.0, 0.5);
    EXPECT_NEAR(bearingInDegrees(kDesk.latitude, kDesk.longitude, s.latitude, s.longitude), c.expectedCourse, 0.5);
    EXPECT_NEAR(compass.trueHeading(), c.expectedCourse, 1e-3);
    EXPECT_EQ(s.altitude, 410.0f);

    // Stopped, it stays where it got to and keeps the course; a sample far below the
    // update distance brings the resting point.
    clock().advance(0.2);
    sim->stopWalking();
    EXPECT_FALSE(sim->walking());
    s = sim->lastData();
    EXPECT_NEAR(metresFrom(kDesk, s), c.speed * 100.2, 0.5);
    clock().advance(60.0);
    EXPECT_EQ(sim->lastData(), s);
    EXPECT_NEAR(compass.trueHeading(), c.expectedCourse, 1e-3);
  }
}

TEST_F(SimulatedLocation, AWalkToAPointStopsThereAndDeliversItBelowTheUpdateDistance) {
  auto sim = std::make_shared<SimulatedLocationService>(kDesk);
  sim->start(10.0f, 10.0f);
  const LocationSample first = sim->lastData();
  // 8 m north-east at a walking pace: there after some 5.7 s.
  const GeoPoint target{kDesk.latitude + 8.0 * std::cos(std::numbers::pi / 4) / 111195.08,
                        kDesk.longitude + 8.0 * std::sin(std::numbers::pi / 4) / 111195.08 /
                                              std::cos(kDesk.latitude * std::numbers::pi / 180.0),
                        kDesk.altitude};
  sim->walkTo(target, 1.4);
  ASSERT_TRUE(sim->course());
  EXPECT_NEAR(*sim->course(), 45.0f, 0.1f);
  clock().advance(5.0);
  EXPECT_EQ(sim->lastData(), first) << "7 m is below the update distance";
  clock().advance(0.6);
  EXPECT_TRUE(sim->walking());
  clock().advance(0.2);
  EXPECT_FALSE(sim->walking());
  const LocationSample there = sim->lastData();
  EXPECT_EQ(there.latitude, static_cast<float>(target.latitude));
  EXPECT_EQ(there.longitude, static_cast<float>(target.longitude));
  clock().advance(60.0);
  EXPECT_EQ(sim->lastData(), there);
  EXPECT_NEAR(*sim->course(), 45.0f, 0.1f);
}

TEST_F(SimulatedLocation, AWalkSetsOffFromWhereTheLastOneOrTheRouteHadGotTo) {
  // A route east along the equator, 100 m in when the walk north begins.
  auto sim = std::make_shared<SimulatedLocationService>(Route::atSpeed({{0.0, 0.0, 0.0}, {0.0, 0.01, 0.0}}, 1.0));
  sim->start(10.0f, 0.0f);
  clock().advance(100.0);
  sim->walk(0.0, 2.0);
  clock().advance(10.0);
  // Then straight back to the route's start.
  sim->walkTo({0.0, 0.0, 0.0}, 4.0);
  clock().advance(5.0);
  // The route is given up: what counts is the walks alone.
  LocationSample s = sim->lastData();
  const double walked = 5.0 * 4.0;
  const double left = std::hypot(100.0, 20.0) - walked;
  EXPECT_NEAR(distanceInMeters(0.0, 0.0, s.latitude, s.longitude), left, 0.01);
  clock().advance(100.0);
  s = sim->lastData();
  EXPECT_EQ(s.latitude, 0.0f);
  EXPECT_EQ(s.longitude, 0.0f);

  // A position set by hand ends a walk, and with it the walked course.
  sim->walk(90.0, 1.4);
  sim->setPosition({1.0, 1.0, 0.0});
  EXPECT_FALSE(sim->walking());
  EXPECT_EQ(sim->course(), std::nullopt);
  clock().advance(10.0);
  EXPECT_EQ(sim->lastData().latitude, 1.0f);
  EXPECT_EQ(sim->lastData().longitude, 1.0f);
}

TEST_F(SimulatedLocation, TheCompassOfTravelOnAFixedPointFollowsItsWalks) {
  DeviceServices services = makeDeviceServices("fixed:47.3769,8.5417", "route");
  auto sim = std::dynamic_pointer_cast<SimulatedLocationService>(services.location);
  ASSERT_TRUE(sim && services.compass);
  services.compass->setEnabled(true);
  sim->start(10.0f, 0.0f);
  EXPECT_EQ(services.compass->trueHeading(), 0.0f);  // north until it first moves
  sim->walk(135.0, 1.4);
  clock().advance(3.0);
  EXPECT_NEAR(services.compass->trueHeading(), 135.0f, 0.1f);
  sim->stopWalking();
  clock().advance(3.0);
  EXPECT_NEAR(services.compass->trueHeading(), 135.0f, 0.1f);  // the last way it went
}

TEST_F(SimulatedLocation, RefusesAWalkThatCannotBeWalked) {
  SimulatedLocationService sim(kDesk);
  EXPECT_THROW(sim.walk(0.0, 0.0), std::invalid_argument);
  EXPECT_THROW(sim.walk(0.0, -1.4), std::invalid_argument);
  EXPECT_THROW(sim.walk(std::nan(""), 1.4), std::invalid_argument);
  EXPECT_THROW(sim.walk(0.0, std::numeric_limits<double>::infinity()), std::invalid_argument);
  EXPECT_THROW(sim.walkTo({std::nan(""), 0.0, 0.0}, 1.4), std::invalid_argument);
  EXPECT_FALSE(sim.walking());
}

TEST(Routes, RefuseWhatCannotBeWalked) {
  EXPECT_THROW(Route::atSpeed({}, 1.0), std::invalid_argument);
  EXPECT_THROW(Route::atSpeed({{0, 0, 0}, {0, 1, 0}}, 0.0), std::invalid_argument);
  EXPECT_THROW(Route::atSpeed({{0, 0, 0}, {0, 1, 0}}, -1.0), std::invalid_argument);
  EXPECT_THROW(Route::atSpeed({{0, std::nan(""), 0}}, 1.0), std::invalid_argument);
  EXPECT_THROW(Route::timed({{0, 0, 0}, {0, 1, 0}}, {10.0, 5.0}), std::invalid_argument);
  EXPECT_THROW(Route::timed({{0, 0, 0}, {0, 1, 0}}, {10.0}), std::invalid_argument);
}

TEST(Routes, StandingStillKeepsTheHeadingAndCrossingTheAntimeridianTakesTheShortWay) {
  // A pause at the second point: the heading stays east while waiting.
  Route pause = Route::timed({{0, 0, 0}, {0, 0.01, 0}, {0, 0.01, 0}, {0.01, 0.01, 0}}, {0, 10, 20, 30});
  EXPECT_NEAR(pause.at(15).bearing, 90.0f, 1e-4f);
  EXPECT_NEAR(pause.at(25).bearing, 0.0f, 1e-4f);

  Route across = Route::timed({{0, 179.99, 0}, {0, -179.99, 0}}, {0, 10});
  EXPECT_NEAR(across.at(5).point.longitude, -180.0, 1e-9);
  EXPECT_NEAR(across.at(7.5).point.longitude, -179.995, 1e-9);
  EXPECT_NEAR(across.at(5).bearing, 90.0f, 1e-3f);
}

}  // namespace
}  // namespace meridian
