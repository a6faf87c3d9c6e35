#pragma once
// Counts events per key within a sliding window of server time.

#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>

namespace meridian::server {

class RateLimiter {
 public:
  RateLimiter(std::size_t limit, std::int64_t windowMs) : limit_(limit), window_(windowMs) {}

  // Whether `limit` events of `key` happened within the window before `nowMs`.
  bool blocked(const std::string& key, std::int64_t nowMs) {
    auto it = events_.find(key);
    if (it == events_.end()) return false;
    expire(it->second, nowMs);
    return it->second.size() >= limit_;
  }

  // Events of `key` within the window before `nowMs`.
  std::size_t count(const std::string& key, std::int64_t nowMs) {
    auto it = events_.find(key);
    if (it == events_.end()) return 0;
    expire(it->second, nowMs);
    return it->second.size();
  }

  void record(const std::string& key, std::int64_t nowMs) {
    auto& times = events_[key];
    expire(times, nowMs);
    times.push_back(nowMs);
  }

  void clear(const std::string& key) { events_.erase(key); }

  // Drops keys whose events have all left the window.
  void prune(std::int64_t nowMs) {
    for (auto it = events_.begin(); it != events_.end();) {
      expire(it->second, nowMs);
      it = it->second.empty() ? events_.erase(it) : std::next(it);
    }
  }

  std::size_t keys() const { return events_.size(); }

 private:
  void expire(std::deque<std::int64_t>& times, std::int64_t nowMs) const {
    while (!times.empty() && times.front() <= nowMs - window_) times.pop_front();
  }

  std::size_t limit_;
  std::int64_t window_;
  std::unordered_map<std::string, std::deque<std::int64_t>> events_;
};

}  // namespace meridian::server
