#pragma once
// SIGINT and SIGTERM, which end a run. The frame loop reads the signal's number once
// a frame; a pause between sessions waits on it instead, woken through a pipe of its
// own whichever thread the handler runs on, so that no wait sleeps through a signal.

#include <chrono>

namespace meridian::app {

class StopSignal {
 public:
  // Installs the handlers; the previous ones come back when it goes. One at a time.
  StopSignal();
  ~StopSignal();
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;

  // The signal that came, or 0.
  int number() const;
  // Returns once a signal has come (true) or the time is up (false).
  bool waitFor(std::chrono::milliseconds timeout) const;
};

}  // namespace meridian::app
