#pragma once
// A stand-in for the gpsd daemon on loopback, speaking enough of its JSON protocol
// for a client: VERSION on connect, DEVICES and WATCH in answer to ?WATCH, then the
// report lines the test hands it. It serves one client at a time, any number in turn.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace meridian::testing {

class FakeGpsd {
 public:
  FakeGpsd() {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listen_, 4) != 0 || ::getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::pipe(wake_) != 0) {
      throw std::runtime_error("the fake gpsd cannot listen");
    }
    port_ = std::to_string(ntohs(address.sin_port));
    thread_ = std::thread([this] { serve(); });
  }

  ~FakeGpsd() {
    char c = 'q';
    [[maybe_unused]] ssize_t n = ::write(wake_[1], &c, 1);
    thread_.join();
    ::close(listen_);
    ::close(wake_[0]);
    ::close(wake_[1]);
  }

  const std::string& port() const { return port_; }

  // Clients that have sent their watch request so far.
  int watchers() const {
    std::lock_guard lock(mutex_);
    return watchers_;
  }
  std::vector<std::chrono::steady_clock::time_point> acceptTimes() const {
    std::lock_guard lock(mutex_);
    return accepted_;
  }

  // Blocks until `n` clients have sent their watch request; false after the timeout.
  bool awaitWatchers(int n, std::chrono::seconds timeout = std::chrono::seconds(20)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return watchers_ >= n; });
  }

  // Sends one report line to the client being served.
  void send(const std::string& line) {
    std::lock_guard lock(mutex_);
    writeAll(client_, line + "\n");
  }

  // Closes the connection of the client being served.
  void hangUp() {
    std::lock_guard lock(mutex_);
    if (client_ >= 0) ::shutdown(client_, SHUT_RDWR);
  }

 private:
  static void writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (fd >= 0 && done < text.size()) {
      ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  }

  // Waits for `fd` to be readable; false when the fake is shutting down.
  bool readable(int fd) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    int ready;
    while ((ready = ::poll(fds, 2, -1)) < 0 && errno == EINTR) {
    }
    return ready > 0 && fds[1].revents == 0;
  }

  void serve() {
    while (readable(listen_)) {
      int client = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      {
        std::lock_guard lock(mutex_);
        client_ = client;
        accepted_.push_back(std::chrono::steady_clock::now());
        writeAll(client_, R"({"class":"VERSION","release":"3.22","rev":"3.22","proto_major":3,"proto_minor":14})"
                          "\n");
      }
      converse(client);
      {
        std::lock_guard lock(mutex_);
        client_ = -1;
      }
      ::close(client);
    }
  }

  // Answers the client's requests until it leaves.
  void converse(int client) {
    std::string pending;
    char buffer[512];
    while (readable(client)) {
      ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      pending.append(buffer, static_cast<std::size_t>(n));
      if (pending.find("?WATCH=") == std::string::npos || pending.find(';') == std::string::npos) continue;
      pending.clear();
      std::lock_guard lock(mutex_);
      writeAll(
          client_,
          R"({"class":"DEVICES","devices":[{"class":"DEVICE","path":"/dev/ttyACM0","driver":"u-blox","activated":"2024-05-01T10:00:00.000Z"}]})"
          "\n"
          R"({"class":"WATCH","enable":true,"json":true,"nmea":false,"raw":0,"scaled":false,"timing":false,"split24":false,"pps":false})"
          "\n");
      ++watchers_;
      changed_.notify_all();
    }
  }

  int listen_ = -1;
  int wake_[2] = {-1, -1};
  std::string port_;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  int client_ = -1;
  int watchers_ = 0;
  std::vector<std::chrono::steady_clock::time_point> accepted_;
};

}  // namespace meridian::testing
