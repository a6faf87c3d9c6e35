#include "location/location_tracking.h"

#include "core/client_logic.h"
#include "net/network_interface.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"

namespace meridian {

bool LocationTracking::locationEnabled = false;
LocationSample LocationTracking::lastLocation;
float LocationTracking::lastAccuracy = 0.0f;
float LocationTracking::averageAccuracy = 1000.0f;
Compass* LocationTracking::lastDirection = nullptr;
std::int32_t LocationTracking::lastOrientation = 0;
glm::vec3 LocationTracking::lastAcceleration{0.0f};
glm::vec3 LocationTracking::lastGravityDirection{0.0f};
double LocationTracking::startingLatitude = 0.0;
double LocationTracking::startingLongitude = 0.0;
double LocationTracking::debugCircleDistance = 0.0;
bool LocationTracking::startingLocationSent = false;
std::atomic<bool> LocationTracking::locationReady{false};
DeviceServices LocationTracking::services_;

namespace {
[[maybe_unused]] const bool locationTrackingResetRegistered =
    Engine::addResetHook([] { LocationTracking::resetClassState(); });
}

// Repeats the initial values of the definitions above; a field added there and not here would
// carry its value over a reset.
void LocationTracking::resetClassState() {
  locationEnabled = false;
  lastLocation = {};
  lastAccuracy = 0.0f;
  averageAccuracy = 1000.0f;
  lastDirection = nullptr;
  lastOrientation = 0;
  lastAcceleration = glm::vec3(0.0f);
  lastGravityDirection = glm::vec3(0.0f);
  startingLatitude = 0.0;
  startingLongitude = 0.0;
  debugCircleDistance = 0.0;
  startingLocationSent = false;
  locationReady = false;
  services_ = {};
}

LocationTracking::LocalPoint LocationTracking::toLocalFrame(double latitude, double longitude) {
  const double k = ClientLogic::longLatToMetersMultiplier;
  return {(longitude - startingLongitude) * k, (latitude - startingLatitude) * k};
}

// x belongs to longitude and z to latitude, the reverse of the order in the result. With 100000
// metres per degree, z = 100 is 0.001 degrees north of the origin.
LocationTracking::Geographic LocationTracking::toGeographic(double x, double z) {
  const double k = ClientLogic::longLatToMetersMultiplier;
  return {startingLatitude + z / k, startingLongitude + x / k};
}

void LocationTracking::takeReadings() {
  lastOrientation = static_cast<std::int32_t>(services_.motion->deviceOrientation());
  lastLocation = services_.location->lastData();
  lastDirection = services_.compass.get();
  lastAcceleration = services_.motion->acceleration();
  lastGravityDirection = services_.motion->gravity();
  lastAccuracy = lastLocation.horizontalAccuracy + lastLocation.verticalAccuracy;
}

std::string LocationTracking::statusText() {
  // Nothing to say before the tracker has started; the service's own words win, since
  // it has them only while something is amiss (a failure that may come after a fix).
  if (!services_.location) return "";
  if (std::string own = services_.location->statusText(); !own.empty()) return own;
  if (locationReady) return "";
  return locationEnabled ? "waiting for a position fix" : "location not enabled";
}

void LocationTracking::start() {
  gameObject().markSurvivesSceneChange();
  services_ = DeviceServices::current();
  services_.location->start(kStartDesiredAccuracy, kStartUpdateDistance);
  if (services_.compass) services_.compass->setEnabled(true);
  locationEnabled = services_.location->isEnabledByUser();
  takeReadings();
  // A service that runs at once (a fixed point) has its sample already; a receiver
  // still looking for satellites has none.
  if (locationEnabled && services_.location->status() == LocationServiceStatus::Running) locationReady = true;
}

void LocationTracking::update() {
  LocationService& location = *services_.location;
  LocationServiceStatus status = location.status();
  if (status == LocationServiceStatus::Stopped || status == LocationServiceStatus::Failed) {
    location.stop();
    location.start();
    if (NetworkInterface* network = NetworkInterface::getSingleton(); network && network->outputConnectionText) {
      network->outputConnectionText->text = "Location service starting...";
    }
    return;
  }
  if (status != LocationServiceStatus::Running) return;

  locationEnabled = location.isEnabledByUser();
  if (!locationEnabled) {
    if (Text* accuracy = encounterGpsAccuracyText()) accuracy->text = "Location not enabled!?";
  } else {
    takeReadings();
    locationReady = true;
  }

  // Two stored single-precision steps: the figure settles at 0.999 of lastAccuracy.
  averageAccuracy = averageAccuracy + lastAccuracy * 0.001f;
  averageAccuracy = averageAccuracy - averageAccuracy * 0.001f;
}

void LocationTracking::onDestroy() {
  // The test covers a component destroyed before start() has filled services_.
  if (services_.location) services_.location->stop();
}

}  // namespace meridian
