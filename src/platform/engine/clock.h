#pragma once
// Monotonic clocks in seconds. The engine reads time through one of these so that
// tests can drive it with a fake clock.

#include <atomic>
#include <chrono>

namespace meridian {

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds since an arbitrary epoch; never goes backwards.
  virtual double now() const = 0;
};

class SystemClock final : public Clock {
 public:
  double now() const override;
};

// Starts at an arbitrary point long after its epoch, like a real monotonic clock.
class FakeClock final : public Clock {
 public:
  static constexpr double kStart = 1.0e6;
  explicit FakeClock(double start = kStart) : now_(start) {}
  double now() const override { return now_.load(); }
  void advance(double seconds) { now_.store(now_.load() + seconds); }
  void set(double seconds) { now_.store(seconds); }

 private:
  std::atomic<double> now_;
};

}  // namespace meridian
