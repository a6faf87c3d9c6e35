#include "stop_signal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <stdexcept>

namespace meridian::app {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM};

// Lock-free, so the handler may store it, and other threads read it without a race.
std::atomic<int> received{0};
static_assert(std::atomic<int>::is_always_lock_free);
// Written by the handler, read by waitFor; never drained, since a signal ends the run.
int wakeRead = -1, wakeWrite = -1;
struct sigaction previous[std::size(kSignals)];

extern "C" void onStopSignal(int signal) {
  const int savedErrno = errno;
  received = signal;
  const char byte = 1;
  // Non-blocking: a full pipe already holds a byte that wakes the wait.
  [[maybe_unused]] const ssize_t written = ::write(wakeWrite, &byte, 1);
  errno = savedErrno;
}

}  // namespace

StopSignal::StopSignal() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("cannot make the stop signal's pipe");
  wakeRead = fds[0];
  wakeWrite = fds[1];
  received = 0;
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &action, &previous[i]);
}

StopSignal::~StopSignal() {
  for (std::size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &previous[i], nullptr);
  ::close(wakeRead);
  ::close(wakeWrite);
  wakeRead = wakeWrite = -1;
}

int StopSignal::number() const { return received; }

bool StopSignal::waitFor(std::chrono::milliseconds timeout) const {
  using steady = std::chrono::steady_clock;
  const steady::time_point end = steady::now() + timeout;
  while (received == 0) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - steady::now());
    if (left.count() <= 0) break;
    pollfd wake{wakeRead, POLLIN, 0};
    // EINTR: the handler ran on this thread; the loop's test sees it.
    if (::poll(&wake, 1, static_cast<int>(std::min<long long>(left.count(), 1 << 30))) < 0 && errno != EINTR) break;
  }
  return received != 0;
}

}  // namespace meridian::app
