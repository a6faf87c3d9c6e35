#pragma once
// A positioning service without a receiver: a fixed point, or a route replayed
// against the engine clock, with settable accuracy, permission and status changes
// (initializing for a while after each start, a failure on cue). It can be walked,
// as a person at a desk walks the phone: along a heading, or to a point.

#include <optional>
#include <vector>

#include "platform/device/location_service.h"

namespace meridian {

struct GeoPoint {
  double latitude = 0.0;
  double longitude = 0.0;
  double altitude = 0.0;
};

// A path over time: where it is, and which way it heads, any number of seconds
// after its start. It rests on its last point once past the end.
class Route {
 public:
  struct Position {
    GeoPoint point;
    // Degrees clockwise from true north, of the stretch being travelled.
    float bearing = 0.0f;
  };

  // Walked at a constant speed in metres per second. Throws std::invalid_argument
  // without points, for a speed that is not positive, or for non-finite values.
  static Route atSpeed(std::vector<GeoPoint> points, double metersPerSecond);
  // Each point reached at its time, in seconds since the Unix epoch; the times must
  // not decrease. Throws std::invalid_argument otherwise.
  static Route timed(std::vector<GeoPoint> points, std::vector<double> times);

  Position at(double secondsSinceStart) const;
  // Seconds from the first point to the last.
  double duration() const { return offsets_.back(); }
  // Unix time of the first point, for a timed route.
  std::optional<double> startTime() const { return startTime_; }
  const std::vector<GeoPoint>& points() const { return points_; }

 private:
  Route(std::vector<GeoPoint> points, std::vector<double> offsets, std::optional<double> startTime);

  std::vector<GeoPoint> points_;
  std::vector<double> offsets_;  // seconds from the start at which each point is reached
  std::vector<float> bearings_;  // heading on the way from point i to point i + 1
  std::optional<double> startTime_;
};

class SimulatedLocationService final : public LocationService {
 public:
  static constexpr float kDefaultHorizontalAccuracy = 5.0f;
  static constexpr float kDefaultVerticalAccuracy = 5.0f;

  explicit SimulatedLocationService(GeoPoint point);
  // The route starts with the service's first start and goes on while it is
  // stopped, as a person keeps walking with the receiver off.
  explicit SimulatedLocationService(Route route);

  void stop() override;
  LocationServiceStatus status() const override;
  bool isEnabledByUser() const override { return permission_; }
  LocationSample lastData() const override;
  std::optional<float> course() const override;

  // --- simulation controls ---
  void setUserPermission(bool allowed) { permission_ = allowed; }
  // Changing the accuracy delivers a new sample even without movement.
  void setAccuracy(float horizontal, float vertical);
  // Moves to a fixed point (a route or a walk is given up); delivered as a new sample.
  void setPosition(GeoPoint point);
  // Walks from where it is now along `bearing` (degrees clockwise from true north, kept
  // on a constant heading) at `metersPerSecond` on the engine clock, until another walk,
  // a stop or setPosition; a route is given up. Throws std::invalid_argument for a speed
  // that is not positive or values that are not finite.
  void walk(double bearing, double metersPerSecond);
  // Walks from where it is now straight to `target` and stays there; as walk otherwise.
  void walkTo(GeoPoint target, double metersPerSecond);
  // Stays where the walk has got to; the resting point is delivered as a new sample.
  void stopWalking();
  // A walk is under way: neither stopped nor arrived.
  bool walking() const;
  // Where the phone is now, delivered as a sample or not yet.
  GeoPoint position() const { return positionNow().point; }
  // Each start stays initializing for this many seconds before running.
  void setStartupDelay(double seconds) { startupDelay_ = seconds; }
  // The service fails this many seconds from now (0: at once) and stays failed
  // until it is started again.
  void scheduleFailure(double secondsFromNow);

  // What the last start asked for, and how many starts there were.
  int startCount() const { return startCount_; }
  float desiredAccuracy() const { return desiredAccuracy_; }
  float updateDistance() const { return updateDistance_; }

 protected:
  void startService(float desiredAccuracyInMeters, float updateDistanceInMeters) override;

 private:
  // A walk from `from`, begun at `startedAt` on the engine clock.
  struct Walk {
    GeoPoint from;
    double startedAt = 0.0;
    double bearing = 0.0;
    double speed = 0.0;
    // For a walk to a point: the point, reached `duration` seconds after the start.
    std::optional<GeoPoint> to;
    double duration = 0.0;

    Route::Position at(double t) const;
    bool arrived(double t) const { return to && t - startedAt >= duration; }
  };

  double now() const;
  Route::Position positionNow() const;
  // The position still changes with time (a route or a walk under way).
  bool moving() const;
  void beginWalk(Walk walk);

  std::optional<Route> route_;
  std::optional<Walk> walk_;
  // The heading of the last walk, the course once it is over.
  std::optional<float> walkedCourse_;
  GeoPoint point_;
  bool started_ = false;
  double startedAt_ = 0.0;
  std::optional<double> routeStartedAt_;
  std::optional<double> failureAt_;
  double startupDelay_ = 0.0;
  bool permission_ = true;
  float horizontalAccuracy_ = kDefaultHorizontalAccuracy;
  float verticalAccuracy_ = kDefaultVerticalAccuracy;
  int startCount_ = 0;
  float desiredAccuracy_ = 0.0f;
  float updateDistance_ = 0.0f;
  // Unix time that corresponds to clockBase_ on the engine clock.
  double wallBase_;
  double clockBase_;

  // The sample last handed out; delivery happens when it is asked for.
  mutable LocationSample delivered_;
  mutable GeoPoint deliveredPoint_;
  mutable bool hasDelivered_ = false;
  mutable bool changed_ = false;
};

}  // namespace meridian
