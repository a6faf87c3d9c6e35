#pragma once
// The compass of iio-sensor-proxy on the system D-Bus (net.hadess.SensorProxy, its
// Compass object): claimed for as long as this object lives, released when it goes.
// The heading comes in property changes on a GLib worker thread of its own; the
// main thread reads the latest one.

#include <chrono>
#include <cstdint>
#include <memory>

#include "platform/device/compass.h"

namespace meridian {

class GlibWorker;

class SensorCompass final : public Compass {
 public:
  // The claimed compass, or none (with the reason logged) when there is no system
  // bus, no sensor proxy on it, or a proxy without a compass.
  static std::shared_ptr<SensorCompass> claim();
  ~SensorCompass() override;

  // Counts the headings received; waits until the count passes `seen` or the
  // timeout ends, and returns the count then.
  std::uint64_t changes() const;
  std::uint64_t waitForChange(std::uint64_t seen, std::chrono::milliseconds timeout) const;

  struct Shared;

 protected:
  float heading() const override;

 private:
  SensorCompass();

  std::shared_ptr<Shared> shared_;
  std::unique_ptr<GlibWorker> worker_;
};

}  // namespace meridian
