#pragma once
// Positions on the ground. Distances use the client's flat local frame: 110000 metres
// per degree on both axes, no correction by latitude, so that the server's ranges
// and the client's agree.

#include <cmath>
#include <numbers>

namespace meridian::server::geo {

constexpr double kMetresPerDegree = 110000.0;

struct Point {
  double latitude = 0;
  double longitude = 0;
};

// Metres east and north from `from` to `to`.
inline double east(Point from, Point to) { return (to.longitude - from.longitude) * kMetresPerDegree; }
inline double north(Point from, Point to) { return (to.latitude - from.latitude) * kMetresPerDegree; }

// No overflow to guard against at these scales, so no std::hypot (several times slower).
inline double distance(Point a, Point b) {
  const double e = east(a, b), n = north(a, b);
  return std::sqrt(e * e + n * n);
}

inline Point offset(Point p, double eastMetres, double northMetres) {
  return {p.latitude + northMetres / kMetresPerDegree, p.longitude + eastMetres / kMetresPerDegree};
}

// Compass heading in degrees [0, 360) of a movement east and north.
inline double heading(double eastMetres, double northMetres) {
  double h = std::atan2(eastMetres, northMetres) * 180.0 / std::numbers::pi;
  return h < 0 ? h + 360.0 : h;
}

inline bool valid(Point p) {
  return std::isfinite(p.latitude) && std::isfinite(p.longitude) && p.latitude >= -90 && p.latitude <= 90 &&
         p.longitude >= -180 && p.longitude <= 180;
}

}  // namespace meridian::server::geo
