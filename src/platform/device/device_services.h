#pragma once
// The device services the game uses now: positioning, compass (a device may have
// none) and motion sensors. The application installs the ones its settings name
// (device_settings.h), a test the ones it drives; Engine::reset() puts back the
// simulated default: a fixed point that is available at once, allowed by the user,
// with a compass pointing north.

#include <memory>

#include "platform/device/compass.h"
#include "platform/device/location_service.h"
#include "platform/device/motion_sensors.h"

namespace meridian {

struct DeviceServices {
  std::shared_ptr<LocationService> location;
  // None when the device has no compass.
  std::shared_ptr<Compass> compass;
  std::shared_ptr<MotionSensors> motion;

  // Latitude and longitude of the simulated default, in degrees.
  static constexpr double kDefaultLatitude = 47.3769;
  static constexpr double kDefaultLongitude = 8.5417;

  static const DeviceServices& current();
  // Throws std::invalid_argument when the location service or the motion sensors
  // are missing.
  static void install(DeviceServices services);
  static DeviceServices simulatedDefault();
  static void reset();
};

}  // namespace meridian
