#pragma once
// Wakes the network worker when something it waits for happens (a chunk arrived, a
// text was queued, the connection changed, shutdown), so that it sleeps instead of
// spinning while there is nothing to do.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace meridian {

class WorkerSignal {
 public:
  void notify() {
    {
      std::lock_guard lock(mutex_);
      ++generation_;
    }
    changed_.notify_all();
  }

  // Read before looking at what to do; pass to wait() so that a notify() between
  // the look and the wait is not lost.
  std::uint64_t generation() const {
    std::lock_guard lock(mutex_);
    return generation_;
  }

  // Blocks until notify() has been called after `seen` was read, or the timeout.
  // Returns true when notified.
  template <class Rep, class Period>
  bool wait(std::uint64_t seen, std::chrono::duration<Rep, Period> timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return generation_ != seen; });
  }

  void wait(std::uint64_t seen) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return generation_ != seen; });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t generation_ = 0;
};

}  // namespace meridian
