#include "platform/backends/simulated_location_service.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/device/compass.h"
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
