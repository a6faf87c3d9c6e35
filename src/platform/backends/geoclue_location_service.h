#pragma once
// Positioning through GeoClue2 on the system D-Bus, as Linux phones and laptops give
// it (satellites, Wi-Fi, cell towers, behind the desktop's permission agent). The
// calls, replies and LocationUpdated signals run on a GLib worker thread of its
// own; the main thread only reads the latest state under a short lock.
//
// Status: initializing from a start until the first fix, running with one, failed
// when GeoClue is not installed, refuses the position (then not enabled by the
// user), or stops while in use. A failed service is asked again only after the
// retry delay, however often the game restarts it meanwhile.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/device/location_service.h"

namespace meridian {

class GlibWorker;

class GeoClueLocationService final : public LocationService {
 public:
  struct Options {
    // The desktop entry's id, its file name less ".desktop": GeoClue's agent and its
    // configuration know the application by it.
    std::string desktopId = "org.example.meridian";  // packaging/org.example.meridian.desktop
    std::chrono::milliseconds retryDelay{5000};
  };

  // GeoClue's accuracy levels (GClueAccuracyLevel).
  enum AccuracyLevel : unsigned { kCountry = 1, kCity = 4, kNeighborhood = 5, kStreet = 6, kExact = 8 };
  // The level that gives the wanted accuracy in metres.
  static unsigned accuracyLevelFor(float desiredAccuracyInMeters);
  // GeoClue runs on the system bus, or the bus can start it.
  static bool answers();

  explicit GeoClueLocationService(Options options);
  ~GeoClueLocationService() override;

  void stop() override;
  LocationServiceStatus status() const override;
  bool isEnabledByUser() const override;
  LocationSample lastData() const override;
  std::optional<float> course() const override;
  std::optional<float> speed() const override;
  std::string statusText() const override;

  // Counts every change the worker has made (a fix, a status change). Waits until
  // the count passes `seen` or the timeout ends, and returns the count then.
  std::uint64_t changes() const;
  std::uint64_t waitForChange(std::uint64_t seen, std::chrono::milliseconds timeout) const;

  // The state the worker shares with the main thread; defined with the worker.
  struct Shared;

 protected:
  void startService(float desiredAccuracyInMeters, float updateDistanceInMeters) override;

 private:
  std::shared_ptr<Shared> shared_;
  // After shared_: the worker ends before the state it uses goes.
  std::unique_ptr<GlibWorker> worker_;
};

}  // namespace meridian
