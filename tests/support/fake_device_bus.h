#pragma once
// A private system D-Bus for a test, and stand-ins on it for the device services the
// client asks there: GeoClue2 (its manager, one client, the locations it sends) and
// iio-sensor-proxy's compass. The bus is a dbus-daemon of the test's own;
// DBUS_SYSTEM_BUS_ADDRESS points at it for as long as it lives, so the client's
// backends, in this process or a child started meanwhile, find it. Each stand-in
// serves on a GLib worker thread and records what it was asked, which a test waits
// for instead of sleeping.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace meridian {
class GlibWorker;
}

namespace meridian::testing {

class PrivateSystemBus {
 public:
  PrivateSystemBus();
  ~PrivateSystemBus();
  // Empty when the bus runs; else why it could not be started (a test then skips).
  const std::string& why() const { return why_; }
  const std::string& address() const { return address_; }

 private:
  TempDir dir_;
  std::unique_ptr<ChildProcess> daemon_;
  std::string address_;
  std::string why_;
};

class FakeGeoClue {
 public:
  struct Asked {
    std::string desktopId;
    unsigned accuracyLevel = 0;
    unsigned distanceThreshold = 0;
    int starts = 0;
    int stops = 0;
  };
  struct Fix {
    double latitude = 0, longitude = 0, accuracy = 5;
    double altitude = -1.7976931348623157e308;
    double speed = -1, heading = -1;
    unsigned long long seconds = 0;
  };

  // Takes the service's name on the bus at `address`; `refuse`: Start answers as
  // GeoClue does when its agent or configuration refuses the application.
  explicit FakeGeoClue(const std::string& address, bool refuse = false);
  ~FakeGeoClue();

  Asked asked() const;
  // Waits until the client has been started `count` times in all.
  bool waitForStarts(int count, std::chrono::seconds timeout = std::chrono::seconds(20)) const;
  // A new location object and the client's LocationUpdated signal for it.
  void send(const Fix& fix);
  // Leaves the bus, as a service that stops or crashes does.
  void vanish();

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
  std::unique_ptr<GlibWorker> worker_;
};

class FakeSensorProxy {
 public:
  FakeSensorProxy(const std::string& address, bool hasCompass, double heading = -1);
  ~FakeSensorProxy();

  int claims() const;
  int releases() const;
  bool waitForClaims(int count, std::chrono::seconds timeout = std::chrono::seconds(20)) const;
  bool waitForReleases(int count, std::chrono::seconds timeout = std::chrono::seconds(20)) const;
  // Sets the heading and tells the bus it changed.
  void setHeading(double degrees);

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
  std::unique_ptr<GlibWorker> worker_;
};

}  // namespace meridian::testing

namespace meridian::testing {

// True once the condition holds; false when the backend (anything with changes() and
// waitForChange()) changes nothing for 20 s.
template <class Backend, class Condition>
bool waitUntil(const Backend& backend, Condition condition) {
  std::uint64_t seen = backend.changes();
  while (!condition()) {
    std::uint64_t now = backend.waitForChange(seen, std::chrono::seconds(20));
    if (now == seen) return false;
    seen = now;
  }
  return true;
}

}  // namespace meridian::testing
