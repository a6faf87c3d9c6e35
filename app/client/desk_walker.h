#pragma once
// Walking at a desk. A person at a phone walks; at a desk with the simulated phone (a
// fixed point or a route) and a window, the arrow keys and W A S D walk it the way
// the camera looks (Shift runs), and a tap on open ground walks it there. A new key
// press or tap takes over from the walk under way. Each walk's start and end is one
// info line ("Walking north-east at 1.4 m/s", "Stopped"), for a person and the tests
// to follow.

#include <glm/vec3.hpp>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/backends/simulated_location_service.h"
#include "platform/device/device_services.h"

namespace meridian::app {

// The walking keys held, as the four ways they point.
struct WalkKeys {
  bool forward = false;
  bool back = false;
  bool left = false;
  bool right = false;
  bool operator==(const WalkKeys&) const = default;
};

// The keys held in the engine's input: Up or W, Down or S, Left or A, Right or D.
WalkKeys heldWalkKeys();

// The true bearing, in degrees [0, 360), of a walk with `keys` for a camera with the
// axes `cameraForward` and `cameraUp` (local frame: x east, y up, z north), at
// `latitude`; none when no key is held or the keys cancel out. Forward is the
// camera's view along the ground (its up, where it looks straight down); diagonals
// are no faster, as only a bearing comes out. The local frame counts longitude and
// latitude degrees alike, so a direction on the screen is turned into the true
// bearing that shows along it.
std::optional<double> walkBearing(const WalkKeys& keys, glm::vec3 cameraForward, glm::vec3 cameraUp, double latitude);

// One of the eight compass points: "north", "north-east", ...
std::string compassPoint(double bearing);

// The phone a person may walk for the run's position setting: the simulated service
// of "fixed:" and "route:". A GPX track replays a real walk and gpsd is a receiver:
// none for them.
std::shared_ptr<SimulatedLocationService> walkablePhone(std::string_view gpsSetting, const DeviceServices& devices);

class DeskWalker {
 public:
  static constexpr double kWalkingPace = 1.4;  // metres per second
  static constexpr double kRunningPace = 4.0;

  explicit DeskWalker(std::shared_ptr<SimulatedLocationService> phone);
  // The phone stops where it has got to: a walk does not outlive its session.
  ~DeskWalker();
  DeskWalker(const DeskWalker&) = delete;
  DeskWalker& operator=(const DeskWalker&) = delete;

  // Before each frame: the keys the window holds and the tap the last frame kept.
  void act();

 private:
  enum class Mode { Standing, Keys, Tap };

  void walkWithKeys(double bearing, bool running);
  void walkToTap(const GeoPoint& target);
  void stop();

  std::shared_ptr<SimulatedLocationService> phone_;
  Mode mode_ = Mode::Standing;
  WalkKeys keys_;
  bool running_ = false;
};

}  // namespace meridian::app
