#pragma once
// Tokens that fill at a steady rate up to a capacity, on server time: a burst of up to
// the capacity passes at once, and beyond it no more than the rate.

#include <algorithm>
#include <cstdint>

namespace meridian::server {

class TokenBucket {
 public:
  TokenBucket(double capacity, double perSecond) : capacity_(capacity), perSecond_(perSecond), tokens_(capacity) {}

  // Takes a token; false (and nothing taken) when none is left.
  bool take(std::int64_t nowMs) {
    if (nowMs > lastMs_) {
      tokens_ = std::min(capacity_, tokens_ + static_cast<double>(nowMs - lastMs_) * perSecond_ / 1000.0);
    }
    lastMs_ = std::max(lastMs_, nowMs);
    if (tokens_ < 1) return false;
    tokens_ -= 1;
    return true;
  }

 private:
  double capacity_, perSecond_, tokens_;
  std::int64_t lastMs_ = 0;
};

}  // namespace meridian::server
