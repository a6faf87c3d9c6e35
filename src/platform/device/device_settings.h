#pragma once
// Builds the device services from two setting texts.
//
// Position source:
//   fixed:LAT,LON[,ALT]           a point that stays where it is unless a person at
//                                 the window walks it
//   route:LAT,LON;LAT,LON;...[@SPEED]
//                                 walked from point to point at SPEED metres per
//                                 second (default 1.4, a walking pace)
//   gpx:FILE[@SPEED]              the track points of a GPX 1.1 file, replayed at the
//                                 pace of their times when every point has one,
//                                 else walked at SPEED (default 1.4). "@SPEED" counts
//                                 only when the text after the last "@" is a number.
//   gpsd | gpsd:HOST | gpsd:HOST:PORT | gpsd:[IPV6]:PORT
//                                 a receiver through the gpsd daemon (localhost:2947)
//   geoclue                       GeoClue2 on the system D-Bus (a phone's or laptop's
//                                 position, behind the desktop's permission agent)
//   auto                          GeoClue if its service answers, else gpsd at
//                                 localhost:2947 if it answers, else the fixed test
//                                 position, with a warning
// Compass:
//   DEG                           a fixed true heading in degrees
//   none                          the device has no compass
//   route                         points along the direction of travel (north
//                                 until the position first moves)
//   sensor                        iio-sensor-proxy's compass on the system D-Bus;
//                                 none when there is no proxy or it has no compass
//   auto                          the sensor compass if there is one, else route
// Latitudes, longitudes, speeds and headings are plain decimal numbers. The motion
// sensors are always simulated.

#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/device/device_services.h"

namespace meridian {

// A setting text that names no usable backend; the message says what is wrong.
class DeviceSettingsError : public std::invalid_argument {
 public:
  explicit DeviceSettingsError(const std::string& what) : std::invalid_argument(what) {}
};

inline constexpr double kWalkingSpeed = 1.4;  // metres per second

DeviceServices makeDeviceServices(std::string_view gps, std::string_view compass);

}  // namespace meridian
