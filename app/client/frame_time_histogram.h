#pragma once
// How long the frames of a run worked: counts in buckets of 50 µs up to a quarter of a
// second, so that a run of any length keeps the same small memory, and the percentiles
// are exact to a bucket.

#include <array>
#include <cstdint>
#include <string>

namespace meridian::app {

class FrameTimeHistogram {
 public:
  static constexpr double kBucketSeconds = 50e-6;
  static constexpr std::size_t kBuckets = 5000;

  void add(double seconds);
  std::int64_t frames() const { return frames_; }
  // The upper edge of the bucket that holds the fraction p (0..1) of the frames, in
  // seconds (never beyond the longest frame); a frame beyond the last bucket counts as
  // the longest one seen. 0 without frames.
  double percentile(double p) const;
  double longest() const { return longest_; }
  // "median 0.40 ms, 99th percentile 1.20 ms, longest 8.31 ms (9000 frames)".
  std::string text() const;

 private:
  std::array<std::int64_t, kBuckets + 1> counts_{};
  std::int64_t frames_ = 0;
  double longest_ = 0;
};

}  // namespace meridian::app
