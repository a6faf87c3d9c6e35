#include "platform/backends/gpsd_location_service.h"

#include <gps.h>
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "platform/engine/log.h"

namespace meridian {

struct GpsdLocationService::Shared {
  explicit Shared(Options o) : options(std::move(o)) {}

  const Options options;
  int wakeFd = -1;

  mutable std::mutex mutex;
  // Notified on every request of the main thread and every change of the worker.
  mutable std::condition_variable changed;

  // Requests, main thread to worker.
  bool quit = false;
  bool wanted = false;
  // Bumped by every stop: a connection of an older session is closed.
  std::uint64_t session = 0;
  float updateDistance = LocationService::kDefaultUpdateDistance;

  // What the worker found.
  LocationServiceStatus status = LocationServiceStatus::Stopped;
  LocationSample sample;
  bool hasSample = false;
  std::optional<float> course;
  std::uint64_t changes = 0;
  std::chrono::steady_clock::time_point retryAt{};
  bool failing = false;

  std::string where() const { return options.host + ":" + options.port; }

  void wake() const {
    std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wakeFd, &one, sizeof one);
  }

  // With the lock held: the connection of `mine` is still wanted.
  bool current(std::uint64_t mine) const { return !quit && wanted && session == mine; }

  void noteChange() {
    ++changes;
    changed.notify_all();
  }
};

namespace {

// Horizontal accuracy reported when the receiver gives no error estimate at all:
// an unknown fix counts as a poor one.
constexpr float kUnknownAccuracy = 1000.0f;

float horizontalAccuracyOf(const gps_fix_t& fix) {
  if (std::isfinite(fix.eph)) return static_cast<float>(fix.eph);
  if (std::isfinite(fix.epx) && std::isfinite(fix.epy)) return static_cast<float>(std::hypot(fix.epx, fix.epy));
  if (std::isfinite(fix.epx)) return static_cast<float>(fix.epx);
  if (std::isfinite(fix.epy)) return static_cast<float>(fix.epy);
  return kUnknownAccuracy;
}

double timestampOf(const gps_fix_t& fix) {
  if (fix.time.tv_sec != 0) return static_cast<double>(fix.time.tv_sec) + fix.time.tv_nsec * 1e-9;
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

class GpsdConnection {
 public:
  GpsdConnection(GpsdLocationService::Shared& s, std::uint64_t session) : s_(s), session_(session) {}
  ~GpsdConnection() {
    if (open_) gps_close(&data_);
  }

  // Connects and reads until the session ends (returns "") or the connection fails
  // (returns why).
  std::string run() {
    const auto& o = s_.options;
    if (gps_open(o.host.c_str(), o.port.c_str(), &data_) != 0) return gps_errstr(errno);
    open_ = true;
    if (std::string failure = awaitConnected(); !failure.empty() || ended()) return failure;
    if (gps_stream(&data_, WATCH_ENABLE | WATCH_JSON, nullptr) != 0) return "the watch request could not be sent";
    Log::info("gpsd connected at " + s_.where());
    {
      std::lock_guard lock(s_.mutex);
      s_.failing = false;
    }
    while (true) {
      pollfd fds[2] = {{data_.gps_fd, POLLIN, 0}, {s_.wakeFd, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return std::string("poll: ") + std::strerror(errno);
      }
      if (fds[1].revents) {
        drainWake();
        if (ended()) return "";
      }
      if (fds[0].revents) {
        int n;
        while ((n = gps_read(&data_, nullptr, 0)) > 0) handleReport();
        if (n < 0) return "the connection was closed";
      }
    }
  }

 private:
  bool ended() const {
    std::lock_guard lock(s_.mutex);
    return !s_.current(session_);
  }

  void drainWake() const {
    std::uint64_t count;
    [[maybe_unused]] ssize_t n = ::read(s_.wakeFd, &count, sizeof count);
  }

  // The socket connects without blocking; wait for it, or for the session to end.
  std::string awaitConnected() {
    auto deadline = std::chrono::steady_clock::now() + s_.options.connectTimeout;
    while (true) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return "the connection timed out";
      pollfd fds[2] = {{data_.gps_fd, POLLOUT, 0}, {s_.wakeFd, POLLIN, 0}};
      int ready = ::poll(fds, 2, static_cast<int>(left.count()));
      if (ready < 0 && errno != EINTR) return std::string("poll: ") + std::strerror(errno);
      if (ready <= 0) continue;
      if (fds[1].revents) {
        drainWake();
        if (ended()) return "";
      }
      if (fds[0].revents) {
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(data_.gps_fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
        return error ? std::strerror(error) : "";
      }
    }
  }

  void handleReport() {
    if ((data_.set & ERROR_SET) && data_.error[0] != '\0') Log::warning(std::string("gpsd: ") + data_.error);
    std::lock_guard lock(s_.mutex);
    if (s_.current(session_) && (data_.set & MODE_SET)) {
      const gps_fix_t& fix = data_.fix;
      if (fix.mode >= MODE_2D && std::isfinite(fix.latitude) && std::isfinite(fix.longitude)) {
        s_.status = LocationServiceStatus::Running;
        s_.course = std::isfinite(fix.track) ? std::optional<float>(static_cast<float>(fix.track)) : std::nullopt;
        bool moved = !s_.hasSample || distanceInMeters(s_.sample.latitude, s_.sample.longitude, fix.latitude,
                                                       fix.longitude) >= s_.updateDistance;
        if (moved) {
          double altitude = std::isfinite(fix.altMSL) ? fix.altMSL : std::isfinite(fix.altHAE) ? fix.altHAE : 0.0;
          s_.sample = {timestampOf(fix),
                       static_cast<float>(fix.latitude),
                       static_cast<float>(fix.longitude),
                       static_cast<float>(altitude),
                       horizontalAccuracyOf(fix),
                       std::isfinite(fix.epv) ? static_cast<float>(fix.epv) : 0.0f};
          s_.hasSample = true;
        }
      } else {
        s_.status = LocationServiceStatus::Initializing;
        s_.course.reset();
      }
    }
    s_.noteChange();
  }

  GpsdLocationService::Shared& s_;
  const std::uint64_t session_;
  gps_data_t data_{};
  bool open_ = false;
};

}  // namespace

bool GpsdLocationService::answers(const Options& options, std::chrono::milliseconds timeout) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(options.host.c_str(), options.port.c_str(), &hints, &found) != 0) return false;
  bool answered = false;
  for (addrinfo* a = found; a && !answered; a = a->ai_next) {
    int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
      answered = true;
    } else if (errno == EINPROGRESS) {
      pollfd p{fd, POLLOUT, 0};
      int error = 0;
      socklen_t length = sizeof error;
      answered = ::poll(&p, 1, static_cast<int>(timeout.count())) == 1 &&
                 ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
    }
    ::close(fd);
  }
  ::freeaddrinfo(found);
  return answered;
}

GpsdLocationService::GpsdLocationService(Options options) : shared_(std::make_shared<Shared>(std::move(options))) {
  shared_->wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (shared_->wakeFd < 0) throw std::runtime_error(std::string("eventfd: ") + std::strerror(errno));
  worker_ = std::thread(run, shared_);
}

GpsdLocationService::~GpsdLocationService() {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->quit = true;
    shared_->changed.notify_all();
  }
  shared_->wake();
  worker_.join();
  ::close(shared_->wakeFd);
}

void GpsdLocationService::run(const std::shared_ptr<Shared>& shared) {
  Shared& s = *shared;
  std::unique_lock lock(s.mutex);
  while (true) {
    s.changed.wait(lock, [&] { return s.quit || s.wanted; });
    if (s.quit) return;
    // After a failure, wait out the retry delay; a stop or quit cuts the wait short.
    const std::uint64_t session = s.session;
    if (s.changed.wait_until(lock, s.retryAt, [&] { return !s.current(session); })) continue;

    lock.unlock();
    std::string failure;
    {
      GpsdConnection connection(s, session);
      failure = connection.run();
    }
    lock.lock();
    if (failure.empty()) continue;
    s.retryAt = std::chrono::steady_clock::now() + s.options.retryDelay;
    if (!s.failing) Log::warning("gpsd at " + s.where() + " unavailable: " + failure);
    s.failing = true;
    if (s.current(session)) {
      s.status = LocationServiceStatus::Failed;
      s.course.reset();
    }
    s.noteChange();
  }
}

void GpsdLocationService::startService(float, float updateDistanceInMeters) {
  // The receiver's accuracy is what it is; gpsd has nothing to ask it for.
  {
    std::lock_guard lock(shared_->mutex);
    shared_->updateDistance = updateDistanceInMeters;
    if (!shared_->wanted) {
      shared_->wanted = true;
      shared_->status = LocationServiceStatus::Initializing;
    }
    shared_->changed.notify_all();
  }
  shared_->wake();
}

void GpsdLocationService::stop() {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->wanted = false;
    ++shared_->session;
    shared_->status = LocationServiceStatus::Stopped;
    shared_->course.reset();
    shared_->changed.notify_all();
  }
  shared_->wake();
}

LocationServiceStatus GpsdLocationService::status() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->status;
}

LocationSample GpsdLocationService::lastData() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->sample;
}

std::optional<float> GpsdLocationService::course() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->course;
}

std::uint64_t GpsdLocationService::changes() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->changes;
}

std::uint64_t GpsdLocationService::waitForChange(std::uint64_t seen, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(shared_->mutex);
  shared_->changed.wait_for(lock, timeout, [&] { return shared_->changes > seen; });
  return shared_->changes;
}

}  // namespace meridian
