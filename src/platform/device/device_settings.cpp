#include "platform/device/device_settings.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/backends/geoclue_location_service.h"
#include "platform/backends/gpsd_location_service.h"
#include "platform/backends/gpx_reader.h"
#include "platform/backends/sensor_compass.h"
#include "platform/backends/simulated_location_service.h"
#include "platform/engine/log.h"
#include "platform/engine/number_text.h"

namespace meridian {
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::vector<std::string_view> split(std::string_view s, char separator) {
  std::vector<std::string_view> parts;
  while (true) {
    std::size_t at = s.find(separator);
    parts.push_back(trim(s.substr(0, at)));
    if (at == std::string_view::npos) return parts;
    s.remove_prefix(at + 1);
  }
}

class Parser {
 public:
  Parser(const char* what, std::string_view setting) : what_(what), setting_(setting) {}

  [[noreturn]] void fail(const std::string& why) const {
    throw DeviceSettingsError(std::string(what_) + " setting \"" + std::string(setting_) + "\": " + why);
  }

  double number(std::string_view text, const char* name, double min, double max) const {
    std::optional<double> value = parseDecimal(text);
    if (!value || *value < min || *value > max) {
      fail(std::string(name) + " \"" + std::string(text) + "\" is not a number in " + range(min, max));
    }
    return *value;
  }

  double speed(std::string_view text) const {
    std::optional<double> value = parseDecimal(text);
    if (!value || !(*value > 0.0)) fail("speed \"" + std::string(text) + "\" is not a positive number of m/s");
    return *value;
  }

  GeoPoint point(std::string_view text) const {
    std::vector<std::string_view> parts = split(text, ',');
    if (parts.size() != 2 && parts.size() != 3) fail("\"" + std::string(text) + "\" is not LAT,LON or LAT,LON,ALT");
    GeoPoint p{number(parts[0], "latitude", -90.0, 90.0), number(parts[1], "longitude", -180.0, 180.0), 0.0};
    if (parts.size() == 3) p.altitude = number(parts[2], "altitude", -20000.0, 100000.0);
    return p;
  }

 private:
  static std::string range(double min, double max) {
    auto whole = [](double v) { return std::to_string(static_cast<long long>(v)); };
    return whole(min) + ".." + whole(max);
  }

  const char* what_;
  std::string_view setting_;
};

// Splits "BODY@SPEED" when the text after the last "@" is a number.
std::pair<std::string_view, std::optional<std::string_view>> speedSuffix(std::string_view text) {
  std::size_t at = text.rfind('@');
  if (at == std::string_view::npos || !parseDecimal(trim(text.substr(at + 1)))) return {text, std::nullopt};
  return {trim(text.substr(0, at)), trim(text.substr(at + 1))};
}

std::shared_ptr<LocationService> gpxSource(const Parser& parser, std::string_view body) {
  auto [file, speedText] = speedSuffix(body);
  if (file.empty()) parser.fail("the GPX file name is missing");
  std::vector<GpxTrackPoint> track;
  try {
    track = readGpxTrack(std::string(file));
  } catch (const GpxError& e) {
    parser.fail(e.what());
  }
  std::vector<GeoPoint> points;
  std::vector<double> times;
  bool timed = true;
  // A point without elevation keeps the one before it (0 before the first).
  double elevation = 0.0;
  for (const GpxTrackPoint& p : track) {
    if (p.elevation) elevation = *p.elevation;
    points.push_back({p.latitude, p.longitude, elevation});
    if (p.time)
      times.push_back(*p.time);
    else
      timed = false;
  }
  try {
    if (speedText) return std::make_shared<SimulatedLocationService>(Route::atSpeed(points, parser.speed(*speedText)));
    if (timed) return std::make_shared<SimulatedLocationService>(Route::timed(points, times));
    return std::make_shared<SimulatedLocationService>(Route::atSpeed(points, kWalkingSpeed));
  } catch (const std::invalid_argument& e) {
    parser.fail(e.what());
  }
}

// `address` is none for plain "gpsd".
std::shared_ptr<LocationService> gpsdSource(const Parser& parser, std::optional<std::string_view> address) {
  GpsdLocationService::Options options;
  if (!address) return std::make_shared<GpsdLocationService>(options);
  std::string_view body = *address;
  if (body.empty()) parser.fail("the gpsd host is missing");
  std::string_view host = body;
  std::optional<std::string_view> port;
  if (body.front() == '[') {
    std::size_t close = body.find(']');
    if (close == std::string_view::npos) parser.fail("an IPv6 address needs a closing \"]\"");
    host = body.substr(1, close - 1);
    std::string_view rest = body.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') parser.fail("expected \":PORT\" after the IPv6 address");
      port = rest.substr(1);
    }
  } else if (std::size_t colon = body.find(':'); colon != std::string_view::npos) {
    host = body.substr(0, colon);
    port = body.substr(colon + 1);
  }
  if (host.empty()) parser.fail("the gpsd host is missing");
  options.host = std::string(host);
  if (port) {
    bool digits = !port->empty() && port->size() <= 5 &&
                  std::all_of(port->begin(), port->end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits || std::stoi(std::string(*port)) < 1 || std::stoi(std::string(*port)) > 65535) {
      parser.fail("port \"" + std::string(*port) + "\" is not a number in 1..65535");
    }
    options.port = std::string(*port);
  }
  return std::make_shared<GpsdLocationService>(options);
}

// The first of GeoClue, gpsd and the fixed test point that answers.
std::shared_ptr<LocationService> automaticSource() {
  if (GeoClueLocationService::answers()) {
    Log::info("Position from GeoClue");
    return std::make_shared<GeoClueLocationService>(GeoClueLocationService::Options{});
  }
  GpsdLocationService::Options gpsd;
  if (GpsdLocationService::answers(gpsd, std::chrono::milliseconds(1000))) {
    Log::info("Position from gpsd at " + gpsd.host + ":" + gpsd.port);
    return std::make_shared<GpsdLocationService>(gpsd);
  }
  Log::warning("Neither GeoClue nor gpsd at " + gpsd.host + ":" + gpsd.port +
               " answers: playing at the fixed test position, not where the device is");
  return std::make_shared<SimulatedLocationService>(
      GeoPoint{DeviceServices::kDefaultLatitude, DeviceServices::kDefaultLongitude, 0.0});
}

std::shared_ptr<LocationService> locationSource(std::string_view gps) {
  Parser parser("gps", gps);
  std::string_view text = trim(gps);
  std::size_t colon = text.find(':');
  std::string_view kind = text.substr(0, colon);
  std::string_view body = colon == std::string_view::npos ? std::string_view{} : trim(text.substr(colon + 1));
  if (kind == "fixed" && colon != std::string_view::npos) {
    return std::make_shared<SimulatedLocationService>(parser.point(body));
  }
  if (kind == "route" && colon != std::string_view::npos) {
    auto [points, speedText] = speedSuffix(body);
    std::vector<GeoPoint> route;
    for (std::string_view p : split(points, ';')) route.push_back(parser.point(p));
    if (route.size() < 2) parser.fail("a route needs at least two points, separated by \";\"");
    double speed = speedText ? parser.speed(*speedText) : kWalkingSpeed;
    return std::make_shared<SimulatedLocationService>(Route::atSpeed(std::move(route), speed));
  }
  if (kind == "gpx" && colon != std::string_view::npos) return gpxSource(parser, body);
  if (kind == "gpsd") return gpsdSource(parser, colon == std::string_view::npos ? std::nullopt : std::optional(body));
  if (text == "geoclue") return std::make_shared<GeoClueLocationService>(GeoClueLocationService::Options{});
  if (text == "auto") return automaticSource();
  parser.fail(
      "expected fixed:LAT,LON, route:LAT,LON;LAT,LON;...[@SPEED], gpx:FILE[@SPEED], gpsd, gpsd:HOST[:PORT], geoclue or "
      "auto");
}

}  // namespace

DeviceServices makeDeviceServices(std::string_view gps, std::string_view compass) {
  // The compass is read first: a bad compass setting should not start a gpsd worker.
  Parser parser("compass", compass);
  std::string_view heading = trim(compass);
  std::optional<float> fixed;
  bool none = heading == "none";
  bool travel = heading == "route";
  bool sensor = heading == "sensor";
  bool automatic = heading == "auto";
  if (!none && !travel && !sensor && !automatic) {
    fixed = static_cast<float>(parser.number(heading, "heading", -360.0, 360.0));
  }

  DeviceServices services;
  services.location = locationSource(gps);
  services.motion = std::make_shared<SimulatedMotionSensors>();
  if (fixed) {
    services.compass = std::make_shared<FixedCompass>(*fixed);
  } else if (sensor || automatic) {
    services.compass = SensorCompass::claim();
    if (!services.compass && automatic) {
      Log::info("The heading follows the direction of travel");
      services.compass = std::make_shared<TravelCompass>(services.location);
    }
  } else if (travel) {
    services.compass = std::make_shared<TravelCompass>(services.location);
  }
  return services;
}

}  // namespace meridian
