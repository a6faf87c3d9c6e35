#pragma once
// The device's satellite positioning service, as the game sees it: started with a
// desired accuracy and an update distance, stopped, asked for its status, the user's
// permission and its last sample. Backends: simulated (simulated_location_service.h),
// gpsd (gpsd_location_service.h) and GeoClue (geoclue_location_service.h).

#include <optional>
#include <string>

namespace meridian {

enum class LocationServiceStatus { Stopped, Initializing, Running, Failed };

const char* toString(LocationServiceStatus status);

// One fix. Latitude and longitude in degrees, altitude and accuracies in metres.
struct LocationSample {
  // Seconds since the Unix epoch at which the fix was taken.
  double timestamp = 0.0;
  float latitude = 0.0f;
  float longitude = 0.0f;
  float altitude = 0.0f;
  float horizontalAccuracy = 0.0f;
  float verticalAccuracy = 0.0f;
  bool operator==(const LocationSample&) const = default;
};

class LocationService {
 public:
  static constexpr float kDefaultDesiredAccuracy = 10.0f;
  static constexpr float kDefaultUpdateDistance = 10.0f;

  virtual ~LocationService() = default;

  // Starts the service (or restarts it with the new figures). A new sample is only
  // delivered once the position has moved by the update distance.
  void start(float desiredAccuracyInMeters, float updateDistanceInMeters) {
    startService(desiredAccuracyInMeters, updateDistanceInMeters);
  }
  // Starts with the platform's defaults, 10 metres each.
  void start() { startService(kDefaultDesiredAccuracy, kDefaultUpdateDistance); }
  virtual void stop() = 0;
  virtual LocationServiceStatus status() const = 0;
  // The user has allowed the application to use the position.
  virtual bool isEnabledByUser() const = 0;
  // The last delivered sample; all zero before the first one.
  virtual LocationSample lastData() const = 0;
  // Direction of travel in degrees clockwise from true north, when the service
  // knows one.
  virtual std::optional<float> course() const { return std::nullopt; }
  // Speed over ground in metres per second, when the service knows one.
  virtual std::optional<float> speed() const { return std::nullopt; }
  // What a person should read of the service's state on the status line ("GeoClue
  // is not installed"); empty when the game's own words suffice.
  virtual std::string statusText() const { return ""; }

 protected:
  virtual void startService(float desiredAccuracyInMeters, float updateDistanceInMeters) = 0;
};

// Great-circle distance in metres and initial bearing in degrees [0, 360) between
// two points given in degrees, on a sphere of the Earth's mean radius.
double distanceInMeters(double latitude1, double longitude1, double latitude2, double longitude2);
double bearingInDegrees(double latitude1, double longitude1, double latitude2, double longitude2);

}  // namespace meridian
