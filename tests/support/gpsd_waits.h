#pragma once
// Waits on a gpsd backend in tests: options for a daemon on loopback, and a wait for a
// condition that is looked at again after each change the backend makes (never a
// sleep), with a generous safety net.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/backends/gpsd_location_service.h"

namespace meridian::testing {

inline constexpr std::chrono::seconds kGpsdSafetyNet{20};

inline GpsdLocationService::Options gpsdAt(const std::string& port,
                                           std::chrono::milliseconds retryDelay = std::chrono::milliseconds(10)) {
  return {"127.0.0.1", port, retryDelay, std::chrono::milliseconds(5000)};
}

// True once the condition holds; false when nothing changes for the whole safety net.
inline bool waitFor(const GpsdLocationService& service, const std::function<bool()>& condition) {
  std::uint64_t seen = service.changes();
  while (!condition()) {
    std::uint64_t now = service.waitForChange(seen, kGpsdSafetyNet);
    if (now == seen) return false;
    seen = now;
  }
  return true;
}

inline bool reaches(const GpsdLocationService& service, LocationServiceStatus status) {
  return waitFor(service, [&] { return service.status() == status; });
}

}  // namespace meridian::testing
