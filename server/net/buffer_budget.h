#pragma once
// The bytes that all sessions together may hold in partial frames and unsent frames
// beyond a small allowance each, so that many connections cannot fill memory between
// them. Used on the I/O thread only.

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
    return true;
  }
  void give(std::size_t n) { used_ -= n; }
  std::size_t used() const { return used_; }

 private:
  std::size_t limit_;
  std::size_t used_ = 0;
};

}  // namespace meridian::server::net
