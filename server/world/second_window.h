#pragma once
// A sliding count of events over the last second, for limits of so many a second.

#include <array>
#include <cstddef>
#include <cstdint>

namespace meridian::server {

// Messages counted per 100 ms of server time over the last second.
class SecondWindow {
 public:
  void add(std::int64_t nowMs) { slot(nowMs / kSlotMs) += 1; }
  int total(std::int64_t nowMs) const {
    const std::int64_t current = nowMs / kSlotMs;
    int sum = 0;
    for (std::size_t i = 0; i < kSlots; ++i) {
      if (slots_[i] > current - static_cast<std::int64_t>(kSlots)) sum += counts_[i];
    }
    return sum;
  }

 private:
  static constexpr std::int64_t kSlotMs = 100;
  static constexpr std::size_t kSlots = 10;
  int& slot(std::int64_t s) {
    auto i = static_cast<std::size_t>(s % static_cast<std::int64_t>(kSlots));
    if (slots_[i] != s) {
      slots_[i] = s;
      counts_[i] = 0;
    }
    return counts_[i];
  }
  std::array<std::int64_t, kSlots> slots_{-100, -100, -100, -100, -100, -100, -100, -100, -100, -100};
  std::array<int, kSlots> counts_{};
};

}  // namespace meridian::server
