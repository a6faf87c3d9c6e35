#pragma once
// Satellite position and compass tracking, and the local frame. The component starts
// the device's positioning service and compass, samples them once per frame and
// stops the service when the application ends. All state is class-wide and kept
// across scene changes.
//
// The local frame: metres, x east, y up, z north, around the origin
// (startingLatitude, startingLongitude), with ClientLogic::longLatToMetersMultiplier
// metres per degree on both axes. toLocalFrame and toGeographic are the one
// conversion every area uses.

#include <atomic>
#include <cstdint>
#include <glm/vec3.hpp>
#include <string>

#include "platform/device/device_services.h"
#include "platform/engine/component.h"

namespace meridian {

class Text;

// The game screen's GPS accuracy text, where tracking tells a person that location is
// off; none while that screen does not exist. The screen (screens/) defines it, so
// that tracking writes the text without depending on the screens.
Text* encounterGpsAccuracyText();

class LocationTracking : public Component {
 public:
  // A point of the local frame on the ground plane, in metres.
  struct LocalPoint {
    double x = 0.0;  // east
    double z = 0.0;  // north
    // As a scene position at the given height.
    glm::vec3 at(float height) const { return {static_cast<float>(x), height, static_cast<float>(z)}; }
  };
  struct Geographic {
    double latitude = 0.0;
    double longitude = 0.0;
  };

  // --- class-wide state ---
  // The user has allowed the positioning service.
  static bool locationEnabled;
  static LocationSample lastLocation;
  // Horizontal plus vertical accuracy of the last sample, metres.
  static float lastAccuracy;
  // lastAccuracy smoothed over about a thousand frames, metres; starts at 1000.
  static float averageAccuracy;
  // The compass, from which readers take the true heading; null until start-up and
  // while the device has none.
  static Compass* lastDirection;
  static std::int32_t lastOrientation;
  static glm::vec3 lastAcceleration;
  static glm::vec3 lastGravityDirection;
  // Origin of the local frame, degrees; set by the first position report.
  static double startingLatitude;
  static double startingLongitude;
  static double debugCircleDistance;
  static bool startingLocationSent;
  // Set once a sample has been taken from a running service: until then lastLocation
  // is no position, and no real report is sent.
  static std::atomic<bool> locationReady;

  static constexpr float kStartDesiredAccuracy = 2000.0f;
  static constexpr float kStartUpdateDistance = 1.0f;

  // What a person is told while no position can be reported: the service's own words
  // when it has any ("GeoClue is not installed"), else "waiting for a position fix"
  // before the first sample, "location not enabled" without permission; empty before
  // start-up and once there is a position.
  static std::string statusText();

  // Geographic degrees to the local frame and back, in double precision.
  static LocalPoint toLocalFrame(double latitude, double longitude);
  static Geographic toGeographic(double x, double z);

  static void resetClassState();

 protected:
  void start() override;
  void update() override;
  // The application ends: the positioning service is stopped.
  void onDestroy() override;

 private:
  // Takes the sample, compass and motion readings and the accuracy of the sample.
  static void takeReadings();

  // The services started at start-up; held so that lastDirection stays valid.
  static DeviceServices services_;
};

}  // namespace meridian
