#pragma once
// Positioning from a real receiver through the gpsd daemon (libgps, JSON watch
// mode). A worker thread of its own connects, reads and parses; the main thread only
// reads the latest state under a short lock and never waits for the daemon.
//
// Status: initializing while connecting and while the receiver reports no fix (TPV
// mode 0 or 1), running with a 2D or 3D fix, failed when the daemon cannot be reached
// or drops the connection. After a failure the next connection attempt waits for the
// retry delay, however often the service is restarted meanwhile, so a game that
// restarts a failed service every frame does not hammer the daemon.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "platform/device/location_service.h"

namespace meridian {

class GpsdLocationService final : public LocationService {
 public:
  struct Options {
    std::string host = "localhost";
    std::string port = "2947";
    // Pause between a failed connection and the next attempt.
    std::chrono::milliseconds retryDelay{5000};
    // Longest wait for a TCP connection to complete.
    std::chrono::milliseconds connectTimeout{5000};
  };

  // The daemon at the options' address takes a TCP connection within the timeout.
  static bool answers(const Options& options, std::chrono::milliseconds timeout);

  explicit GpsdLocationService(Options options);
  ~GpsdLocationService() override;

  void stop() override;
  LocationServiceStatus status() const override;
  // Linux asks no permission for a receiver.
  bool isEnabledByUser() const override { return true; }
  LocationSample lastData() const override;
  // The receiver's course over ground, while it has a fix that carries one.
  std::optional<float> course() const override;

  // Counts every change the worker has made (a report read, a status change). Waits
  // until the count passes `seen` or the timeout ends, and returns the count then.
  std::uint64_t changes() const;
  std::uint64_t waitForChange(std::uint64_t seen, std::chrono::milliseconds timeout) const;

  // The state the worker shares with the main thread; defined with the worker.
  struct Shared;

 protected:
  void startService(float desiredAccuracyInMeters, float updateDistanceInMeters) override;

 private:
  // Its thread keeps `shared` alive for as long as it runs.
  static void run(const std::shared_ptr<Shared>& shared);

  std::shared_ptr<Shared> shared_;
  std::thread worker_;
};

}  // namespace meridian
