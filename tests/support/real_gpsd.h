#pragma once
// The real gpsd daemon, started for one test and fed NMEA sentences by it: the
// daemon reads its "receiver" from a TCP source on loopback that the test serves, and
// answers clients on a port of its own. Where gpsd is not installed, `why()` says so
// and the test skips.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace meridian::testing {

class RealGpsd {
 public:
  RealGpsd() {
    const std::filesystem::path gpsd = find();
    if (gpsd.empty()) {
      why_ = "gpsd is not installed";
      return;
    }
    // The client port is chosen before gpsd binds it; another process may take it in
    // between, and gpsd then exits: try again on another.
    for (int attempt = 0; attempt < 3 && feed_ < 0; ++attempt) start(gpsd);
    if (feed_ < 0 && why_.empty()) why_ = "gpsd did not connect to its NMEA source";
  }
  ~RealGpsd() {
    if (feed_ >= 0) ::close(feed_);
    stopDaemon();
  }
  RealGpsd(const RealGpsd&) = delete;
  RealGpsd& operator=(const RealGpsd&) = delete;

  bool running() const { return feed_ >= 0; }
  const std::string& why() const { return why_; }
  // Where gpsd answers its clients.
  const std::string& port() const { return port_; }

  // One NMEA sentence, its checksum added: "GPGGA,..." becomes "$GPGGA,...*hh\r\n".
  bool send(const std::string& body) {
    unsigned checksum = 0;
    for (unsigned char c : body) checksum ^= c;
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", checksum);
    const std::string sentence = "$" + body + tail;
    return ::send(feed_, sentence.data(), sentence.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(sentence.size());
  }

 private:
  static std::filesystem::path find() {
    for (const char* where : {"/usr/sbin/gpsd", "/usr/local/sbin/gpsd", "/usr/bin/gpsd"}) {
      if (::access(where, X_OK) == 0) return where;
    }
    return {};
  }

  // A listening socket on a free loopback port; its port in `port`.
  static int listenOnFreePort(std::string& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, 1) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      if (fd >= 0) ::close(fd);
      return -1;
    }
    port = std::to_string(ntohs(address.sin_port));
    return fd;
  }

  void start(const std::filesystem::path& gpsd) {
    std::string feedPort;
    const int source = listenOnFreePort(feedPort);
    const int probe = listenOnFreePort(port_);
    if (source < 0 || probe < 0) {
      why_ = "no free loopback port";
      if (source >= 0) ::close(source);
      if (probe >= 0) ::close(probe);
      return;
    }
    ::close(probe);
    const std::string device = "tcp://127.0.0.1:" + feedPort;
    pid_ = ::fork();
    if (pid_ == 0) {
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 1);
      ::dup2(null, 2);
      // No system bus to announce fixes on: gpsd says so and goes on.
      ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent", 1);
      // Foreground, polling its device at once, read-only, clients on port_.
      ::execl(gpsd.c_str(), "gpsd", "-N", "-n", "-b", "-S", port_.c_str(), device.c_str(), nullptr);
      ::_exit(127);
    }
    // gpsd binds its client port before it opens its device, so once it has connected
    // to the source it answers clients.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (feed_ < 0 && std::chrono::steady_clock::now() < deadline) {
      pollfd ready{source, POLLIN, 0};
      if (::poll(&ready, 1, 100) > 0) {
        feed_ = ::accept4(source, nullptr, nullptr, SOCK_CLOEXEC);
      } else if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;  // it could not start (its port taken)
        break;
      }
    }
    ::close(source);
    if (feed_ < 0) stopDaemon();
  }

  void stopDaemon() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  pid_t pid_ = -1;
  int feed_ = -1;
  std::string port_;
  std::string why_;
};

}  // namespace meridian::testing
