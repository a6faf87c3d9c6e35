#include "frame_time_histogram.h"

#include <algorithm>
#include <cmath>

#include "wire/text.h"

namespace meridian::app {

void FrameTimeHistogram::add(double seconds) {
  if (!(seconds >= 0)) seconds = 0;  // NaN too
  const double bucket = std::floor(seconds / kBucketSeconds);
  // Compared as a double before the cast, since converting a double too large for the integer type
  // is undefined; 0.3 s lies past the 5000 buckets and goes to the last slot.
  const std::size_t index = bucket >= static_cast<double>(kBuckets) ? kBuckets : static_cast<std::size_t>(bucket);
  ++counts_[index];
  ++frames_;
  longest_ = std::max(longest_, seconds);
}

double FrameTimeHistogram::percentile(double p) const {
  if (frames_ == 0) return 0;
  const auto wanted = static_cast<std::int64_t>(std::ceil(std::clamp(p, 0.0, 1.0) * static_cast<double>(frames_)));
  std::int64_t seen = 0;
  for (std::size_t i = 0; i < kBuckets; ++i) {
    seen += counts_[i];
    if (seen >= std::max<std::int64_t>(wanted, 1))
      return std::min(static_cast<double>(i + 1) * kBucketSeconds, longest_);
  }
  return longest_;
}

std::string FrameTimeHistogram::text() const {
  auto ms = [](double seconds) { return text::formatTwoDecimals(seconds * 1000) + " ms"; };
  return "median " + ms(percentile(0.5)) + ", 99th percentile " + ms(percentile(0.99)) + ", longest " + ms(longest_) +
         " (" + text::formatInt(frames_) + " frames)";
}

}  // namespace meridian::app
