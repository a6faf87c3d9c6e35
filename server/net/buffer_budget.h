#pragma once
// The bytes that all sessions together may hold in partial frames and unsent frames
// beyond a small allowance each, so that many connections cannot fill memory between
// them. Used on the I/O thread only.

#include <algorithm>
#include <cstddef>

namespace meridian::server::net {

class BufferBudget {
 public:
  // What every session may hold without drawing on the budget: enough for a usual
  // burst of messages, so that ordinary traffic never competes for the rest.
  static constexpr std::size_t kAllowance = 16u * 1024u;

  explicit BufferBudget(std::size_t limit) : limit_(limit) {}

  // Takes n bytes; false (and nothing taken) when fewer are left.
  bool take(std::size_t n) {
    if (n > limit_ - used_) return false;
    used_ += n;
    peak_ = std::max(peak_, used_);
    return true;
  }
  void give(std::size_t n) { used_ -= n; }
  std::size_t used() const { return used_; }

  // Whether much was held and most of it has been given back since the last time this
  // said so: then the allocator is worth asking to return its free memory.
  bool fellFromHigh() {
    if (peak_ < kHigh || used_ > peak_ / 4) return false;
    peak_ = used_;
    return true;
  }
  static constexpr std::size_t kHigh = 32u * 1024u * 1024u;

 private:
  std::size_t limit_;
  std::size_t used_ = 0, peak_ = 0;
};

}  // namespace meridian::server::net
