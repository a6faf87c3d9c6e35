#include "platform/backends/simulated_location_service.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "platform/engine/time.h"

namespace meridian {
namespace {

void requireFinite(const std::vector<GeoPoint>& points) {
  if (points.empty()) throw std::invalid_argument("a route needs at least one point");
  for (const GeoPoint& p : points) {
    if (!std::isfinite(p.latitude) || !std::isfinite(p.longitude) || !std::isfinite(p.altitude)) {
      throw std::invalid_argument("a route point is not a finite number");
    }
  }
}

// Longitude difference the short way round, so a route may cross the antimeridian.
double longitudeStep(double from, double to) {
  double d = to - from;
  if (d > 180.0) d -= 360.0;
  if (d < -180.0) d += 360.0;
  return d;
}

double wrapLongitude(double longitude) {
  if (longitude >= 180.0) longitude -= 360.0;
  if (longitude < -180.0) longitude += 360.0;
  return longitude;
}

double toRadians(double degrees) { return degrees * std::numbers::pi / 180.0; }
double toDegrees(double radians) { return radians * 180.0 / std::numbers::pi; }

// The sphere's radius as the geodesy measures it, so that a walk's metres are its metres.
double sphereRadius() { return distanceInMeters(0.0, 0.0, 1.0, 0.0) / toRadians(1.0); }

void requireWalkable(double metersPerSecond) {
  if (!(metersPerSecond > 0.0) || !std::isfinite(metersPerSecond)) {
    throw std::invalid_argument("a walk's speed must be a positive number of metres per second");
  }
}

}  // namespace

// --- Route --------------------------------------------------------------------

Route::Route(std::vector<GeoPoint> points, std::vector<double> offsets, std::optional<double> startTime)
    : points_(std::move(points)), offsets_(std::move(offsets)), startTime_(startTime) {
  // A stretch without length keeps the heading of the one before it (or, at the
  // start, of the first one that has a length).
  std::optional<float> previous, first;
  for (std::size_t i = 0; i + 1 < points_.size(); ++i) {
    const GeoPoint& a = points_[i];
    const GeoPoint& b = points_[i + 1];
    if (distanceInMeters(a.latitude, a.longitude, b.latitude, b.longitude) > 0.0) {
      previous = static_cast<float>(bearingInDegrees(a.latitude, a.longitude, b.latitude, b.longitude));
      if (!first) first = previous;
    }
    bearings_.push_back(previous.value_or(-1.0f));
  }
  for (float& b : bearings_) {
    if (b < 0.0f) b = first.value_or(0.0f);
  }
}

Route Route::atSpeed(std::vector<GeoPoint> points, double metersPerSecond) {
  requireFinite(points);
  if (!(metersPerSecond > 0.0) || !std::isfinite(metersPerSecond)) {
    throw std::invalid_argument("a route's speed must be a positive number of metres per second");
  }
  std::vector<double> offsets{0.0};
  for (std::size_t i = 1; i < points.size(); ++i) {
    const GeoPoint& a = points[i - 1];
    const GeoPoint& b = points[i];
    offsets.push_back(offsets.back() +
                      distanceInMeters(a.latitude, a.longitude, b.latitude, b.longitude) / metersPerSecond);
  }
  return Route(std::move(points), std::move(offsets), std::nullopt);
}

Route Route::timed(std::vector<GeoPoint> points, std::vector<double> times) {
  requireFinite(points);
  if (times.size() != points.size()) throw std::invalid_argument("a timed route needs one time per point");
  std::vector<double> offsets;
  for (std::size_t i = 0; i < times.size(); ++i) {
    if (!std::isfinite(times[i])) throw std::invalid_argument("a route time is not a finite number");
    if (i > 0 && times[i] < times[i - 1]) throw std::invalid_argument("the times of a route go backwards");
    offsets.push_back(times[i] - times[0]);
  }
  double start = times[0];
  return Route(std::move(points), std::move(offsets), start);
}

Route::Position Route::at(double secondsSinceStart) const {
  float lastBearing = bearings_.empty() ? 0.0f : bearings_.back();
  if (points_.size() == 1 || secondsSinceStart <= 0.0) {
    return {points_.front(), bearings_.empty() ? 0.0f : bearings_.front()};
  }
  if (secondsSinceStart >= duration()) return {points_.back(), lastBearing};

  auto next = std::upper_bound(offsets_.begin(), offsets_.end(), secondsSinceStart);
  std::size_t i = static_cast<std::size_t>(next - offsets_.begin()) - 1;
  const GeoPoint& a = points_[i];
  const GeoPoint& b = points_[i + 1];
  double span = offsets_[i + 1] - offsets_[i];
  double f = span > 0.0 ? (secondsSinceStart - offsets_[i]) / span : 1.0;
  GeoPoint p{a.latitude + (b.latitude - a.latitude) * f,
             wrapLongitude(a.longitude + longitudeStep(a.longitude, b.longitude) * f),
             a.altitude + (b.altitude - a.altitude) * f};
  return {p, bearings_[i]};
}

// --- SimulatedLocationService -------------------------------------------------

SimulatedLocationService::SimulatedLocationService(GeoPoint point) : point_(point) {
  using namespace std::chrono;
  wallBase_ = duration<double>(system_clock::now().time_since_epoch()).count();
  clockBase_ = now();
}

SimulatedLocationService::SimulatedLocationService(Route route) : SimulatedLocationService(route.points().front()) {
  route_ = std::move(route);
}

double SimulatedLocationService::now() const { return Time::clock().now(); }

void SimulatedLocationService::startService(float desiredAccuracyInMeters, float updateDistanceInMeters) {
  double t = now();
  // A failure that has happened is over once the service is started again.
  if (failureAt_ && t >= *failureAt_) failureAt_.reset();
  started_ = true;
  startedAt_ = t;
  if (!routeStartedAt_) routeStartedAt_ = t;
  ++startCount_;
  desiredAccuracy_ = desiredAccuracyInMeters;
  updateDistance_ = updateDistanceInMeters;
}

void SimulatedLocationService::stop() { started_ = false; }

LocationServiceStatus SimulatedLocationService::status() const {
  if (!started_) return LocationServiceStatus::Stopped;
  double t = now();
  if (failureAt_ && t >= *failureAt_) return LocationServiceStatus::Failed;
  if (t - startedAt_ < startupDelay_) return LocationServiceStatus::Initializing;
  return LocationServiceStatus::Running;
}

void SimulatedLocationService::setAccuracy(float horizontal, float vertical) {
  horizontalAccuracy_ = horizontal;
  verticalAccuracy_ = vertical;
  changed_ = true;
}

void SimulatedLocationService::setPosition(GeoPoint point) {
  route_.reset();
  walk_.reset();
  walkedCourse_.reset();
  point_ = point;
  changed_ = true;
}

// --- walking ------------------------------------------------------------------

Route::Position SimulatedLocationService::Walk::at(double t) const {
  const double elapsed = std::max(0.0, t - startedAt);
  const auto heading = static_cast<float>(bearing);
  if (to) {
    if (elapsed >= duration) return {*to, heading};
    const double f = elapsed / duration;
    return {{from.latitude + (to->latitude - from.latitude) * f,
             wrapLongitude(from.longitude + longitudeStep(from.longitude, to->longitude) * f),
             from.altitude + (to->altitude - from.altitude) * f},
            heading};
  }
  // On a constant heading (a rhumb line), so that the course stays the one asked for.
  const double radius = sphereRadius();
  const double distance = speed * elapsed;
  const double phi1 = toRadians(from.latitude);
  const double pole = std::numbers::pi / 2.0 - 1e-9;
  const double phi2 = std::clamp(phi1 + distance * std::cos(toRadians(bearing)) / radius, -pole, pole);
  const double dPhi = phi2 - phi1;
  const double dPsi =
      std::log(std::tan(std::numbers::pi / 4.0 + phi2 / 2.0) / std::tan(std::numbers::pi / 4.0 + phi1 / 2.0));
  const double q = std::abs(dPsi) > 1e-12 ? dPhi / dPsi : std::cos(phi1);
  const double dLambda = distance * std::sin(toRadians(bearing)) / (radius * q);
  return {{toDegrees(phi2), std::remainder(from.longitude + toDegrees(dLambda), 360.0), from.altitude}, heading};
}

void SimulatedLocationService::beginWalk(Walk walk) {
  route_.reset();
  walkedCourse_ = static_cast<float>(walk.bearing);
  walk_ = walk;
}

void SimulatedLocationService::walk(double bearing, double metersPerSecond) {
  requireWalkable(metersPerSecond);
  if (!std::isfinite(bearing)) throw std::invalid_argument("a walk's bearing is not a finite number");
  Walk w;
  w.from = positionNow().point;
  w.startedAt = now();
  w.bearing = std::fmod(std::fmod(bearing, 360.0) + 360.0, 360.0);
  w.speed = metersPerSecond;
  beginWalk(w);
}

void SimulatedLocationService::walkTo(GeoPoint target, double metersPerSecond) {
  requireWalkable(metersPerSecond);
  requireFinite({target});
  const Route::Position here = positionNow();
  Walk w;
  w.from = here.point;
  w.startedAt = now();
  w.speed = metersPerSecond;
  w.to = target;
  const double distance =
      distanceInMeters(here.point.latitude, here.point.longitude, target.latitude, target.longitude);
  w.duration = distance / metersPerSecond;
  // A walk to where it stands keeps the heading it had.
  w.bearing = distance > 0.0
                  ? bearingInDegrees(here.point.latitude, here.point.longitude, target.latitude, target.longitude)
                  : here.bearing;
  beginWalk(w);
}

void SimulatedLocationService::stopWalking() {
  if (!walk_) return;
  point_ = positionNow().point;
  walk_.reset();
}

bool SimulatedLocationService::walking() const { return walk_ && !walk_->arrived(now()); }

bool SimulatedLocationService::moving() const {
  if (walk_) return !walk_->arrived(now());
  return route_ && now() - routeStartedAt_.value_or(now()) < route_->duration();
}

void SimulatedLocationService::scheduleFailure(double secondsFromNow) { failureAt_ = now() + secondsFromNow; }

Route::Position SimulatedLocationService::positionNow() const {
  if (walk_) return walk_->at(now());
  if (!route_) return {point_, walkedCourse_.value_or(0.0f)};
  return route_->at(now() - routeStartedAt_.value_or(now()));
}

LocationSample SimulatedLocationService::lastData() const {
  if (status() != LocationServiceStatus::Running) return delivered_;
  GeoPoint p = positionNow().point;
  bool moved = !hasDelivered_ || distanceInMeters(deliveredPoint_.latitude, deliveredPoint_.longitude, p.latitude,
                                                  p.longitude) >= updateDistance_;
  // The update distance holds back movement only: where it comes to rest is delivered.
  bool rested = hasDelivered_ && !moving() &&
                (p.latitude != deliveredPoint_.latitude || p.longitude != deliveredPoint_.longitude ||
                 p.altitude != deliveredPoint_.altitude);
  if (moved || changed_ || rested) {
    double t = now();
    double timestamp =
        route_ && route_->startTime() ? *route_->startTime() + (t - *routeStartedAt_) : wallBase_ + (t - clockBase_);
    delivered_ = {timestamp,
                  static_cast<float>(p.latitude),
                  static_cast<float>(p.longitude),
                  static_cast<float>(p.altitude),
                  horizontalAccuracy_,
                  verticalAccuracy_};
    deliveredPoint_ = p;
    hasDelivered_ = true;
    changed_ = false;
  }
  return delivered_;
}

std::optional<float> SimulatedLocationService::course() const {
  if ((!route_ && !walkedCourse_) || status() != LocationServiceStatus::Running) return std::nullopt;
  return positionNow().bearing;
}

}  // namespace meridian
