#include "platform/backends/simulated_location_service.h"

#include <algorithm>
#include <chrono>
#include <cmath>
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
  point_ = point;
  changed_ = true;
}

void SimulatedLocationService::scheduleFailure(double secondsFromNow) { failureAt_ = now() + secondsFromNow; }

Route::Position SimulatedLocationService::positionNow() const {
  if (!route_) return {point_, 0.0f};
  return route_->at(now() - routeStartedAt_.value_or(now()));
}

LocationSample SimulatedLocationService::lastData() const {
  if (status() != LocationServiceStatus::Running) return delivered_;
  GeoPoint p = positionNow().point;
  bool moved = !hasDelivered_ || distanceInMeters(deliveredPoint_.latitude, deliveredPoint_.longitude, p.latitude,
                                                  p.longitude) >= updateDistance_;
  if (moved || changed_) {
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
  if (!route_ || status() != LocationServiceStatus::Running) return std::nullopt;
  return positionNow().bearing;
}

}  // namespace meridian
