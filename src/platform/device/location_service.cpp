#include "platform/device/location_service.h"

#include <cmath>
#include <numbers>

namespace meridian {
namespace {

constexpr double kEarthRadius = 6371008.8;  // mean radius, metres

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

}  // namespace

const char* toString(LocationServiceStatus status) {
  switch (status) {
    case LocationServiceStatus::Stopped: return "stopped";
    case LocationServiceStatus::Initializing: return "initializing";
    case LocationServiceStatus::Running: return "running";
    case LocationServiceStatus::Failed: return "failed";
  }
  return "unknown";
}

double distanceInMeters(double latitude1, double longitude1, double latitude2, double longitude2) {
  double phi1 = radians(latitude1), phi2 = radians(latitude2);
  double dPhi = phi2 - phi1, dLambda = radians(longitude2 - longitude1);
  double a = std::sin(dPhi / 2) * std::sin(dPhi / 2) +
             std::cos(phi1) * std::cos(phi2) * std::sin(dLambda / 2) * std::sin(dLambda / 2);
  return 2.0 * kEarthRadius * std::atan2(std::sqrt(a), std::sqrt(1.0 - a));
}

double bearingInDegrees(double latitude1, double longitude1, double latitude2, double longitude2) {
  double phi1 = radians(latitude1), phi2 = radians(latitude2);
  double dLambda = radians(longitude2 - longitude1);
  double y = std::sin(dLambda) * std::cos(phi2);
  double x = std::cos(phi1) * std::sin(phi2) - std::sin(phi1) * std::cos(phi2) * std::cos(dLambda);
  double degrees = std::atan2(y, x) * 180.0 / std::numbers::pi;
  degrees = std::fmod(degrees + 360.0, 360.0);
  return degrees >= 360.0 ? 0.0 : degrees;
}

}  // namespace meridian
