#pragma once
// The client's settings in one object, filled from defaults, an optional config file
// and command-line flags by the application, and read by the areas.

#include <cstddef>
#include <cstdint>
#include <string>

namespace meridian {

struct Settings {
  // The game server's IPv4 address and port.
  std::string serverAddress = "127.0.0.1";
  std::int32_t serverPort = 16777;
  // The name the server's certificate must carry; sent as SNI.
  std::string tlsHostName = "localhost";
  // PEM file of trusted roots; empty means the system's store.
  std::string trustedRootsFile;
  // A length prefix above this is a broken connection; also caps a decompressed payload.
  std::size_t maxFrameLength = 64u * 1024u * 1024u;
  // Nothing received from the server for this many seconds ends the connection as a
  // read failure does (a link that died without a word); 0: no limit. The development
  // server sends a PING every 10 s.
  double serverSilenceSeconds = 45.0;
  // Position of the faked location report, used while the phone has no compass.
  double debugLatitude = 47.3769;
  double debugLongitude = 8.5417;
  // The application data folder; empty means the platform's default.
  std::string dataFolder;
  // Location backends, built by makeDeviceServices (platform/device/device_settings.h):
  // "fixed:LAT,LON", "route:LAT,LON;LAT,LON;...[@SPEED]", "gpx:FILE[@SPEED]" or
  // "gpsd[:HOST[:PORT]]", "geoclue" or "auto"; compass "DEG", "none", "route", "sensor" or
  // "auto".
  std::string gps = "fixed:47.3769,8.5417";
  std::string compass = "0";

  static Settings& current();
  // Back to the defaults above.
  static void reset();
};

}  // namespace meridian
