// The network worker end to end over loopback TLS:
//   (1) messages per second delivered to the receive queue while a server streams
//       200-byte frames as fast as the connection takes them;
//   (2) CPU time of this process over 10 s connected and idle (getrusage). The
//       server for this part runs in a child process, so only the client is counted.
// The worker logs every packet; the console is off so the terminal is not measured.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>

#include "net/client_socket_thread.h"
#include "net/secure_tcp_client.h"
#include "platform/engine/clock.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "settings/settings.h"
#include "support/temp_dir.h"
#include "support/tls_test_server.h"

namespace {

using namespace meridian;
using namespace meridian::testing;
using Worker = NetworkInterface::ClientSocketThread;
using SteadyClock = std::chrono::steady_clock;

constexpr std::size_t kFrameSize = 200;
constexpr auto kIdleTime = std::chrono::seconds(10);

template <class Pred>
bool waitFor(WorkerSignal& signal, Pred pred, std::chrono::seconds timeout = std::chrono::seconds(30)) {
  const auto deadline = SteadyClock::now() + timeout;
  while (true) {
    std::uint64_t seen = signal.generation();
    if (pred()) return true;
    if (SteadyClock::now() >= deadline) return false;
    signal.wait(seen, deadline - SteadyClock::now());
  }
}

// A server frame of exactly kFrameSize bytes carrying a message-like text.
wire::Bytes frameOf200Bytes() {
  std::mt19937 random(5);
  for (std::size_t n = 100; n < 400; ++n) {
    std::string text = "MONSTERLONG";
    while (text.size() < n) text += "\n" + std::to_string(random() % 100000000);
    text.resize(n);
    wire::Bytes frame = wire::serverFrame(text);
    if (frame.size() == kFrameSize) return frame;
  }
  throw std::runtime_error("no text gives a frame of that size");
}

class Client {
 public:
  Client(const std::string& rootsFile, std::uint16_t port) {
    Engine::reset(std::make_shared<SystemClock>());
    Settings& settings = Settings::current();
    settings.serverAddress = "127.0.0.1";
    settings.serverPort = port;
    settings.tlsHostName = TlsTestCertificates::kHostName;
    settings.trustedRootsFile = rootsFile;
    thread_ = std::thread([this] { worker_.ClientThread(); });
  }
  ~Client() {
    worker_.ForceClose();
    thread_.join();
    Engine::reset();
  }
  bool waitForConnection() {
    return waitFor(Worker::wakeup, [] { return SecureTcpClient::Connected.load(); });
  }

 private:
  Worker worker_;
  std::thread thread_;
};

void messagesPerSecond(const std::string& rootsFile) {
  TlsTestServer server(TlsTestCertificates::shared().server);
  Client client(rootsFile, server.port());
  auto peer = server.accept();
  if (!peer || !client.waitForConnection()) {
    std::printf("(1) no connection\n");
    return;
  }
  // Batches of frames, written back to back until the client has what it needs.
  const wire::Bytes frame = frameOf200Bytes();
  wire::Bytes batch;
  for (int i = 0; i < 1000; ++i) batch.insert(batch.end(), frame.begin(), frame.end());
  std::atomic<bool> streaming{true};
  std::thread writer([&] {
    while (streaming && peer->write(batch)) {
    }
  });

  // The receiving side drains the queue every few milliseconds, as a frame loop
  // would, so that the worker is not woken once per message to hand one over.
  constexpr std::size_t kWarmUp = 20000, kMeasured = 300000;
  std::size_t received = 0;
  SteadyClock::time_point start;
  const auto giveUp = SteadyClock::now() + std::chrono::seconds(60);
  while (received < kWarmUp + kMeasured && SteadyClock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    while (Worker::ReceiveDeQueue()) {
      if (++received == kWarmUp) start = SteadyClock::now();
    }
  }
  double seconds = std::chrono::duration<double>(SteadyClock::now() - start).count();
  streaming = false;
  peer->abort();
  writer.join();
  if (received < kWarmUp + kMeasured) {
    std::printf("(1) the stream stalled after %zu messages\n", received);
    return;
  }
  std::printf("(1) %zu frames of %zu bytes in %.3f s: %.0f messages/s (%.1f MB/s of frames)\n", kMeasured, kFrameSize,
              seconds, static_cast<double>(kMeasured) / seconds,
              static_cast<double>(kMeasured * kFrameSize) / seconds / 1e6);
}

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void idleCpu(const std::string& rootsFile, std::uint16_t port) {
  Client client(rootsFile, port);
  if (!client.waitForConnection()) {
    std::printf("(2) no connection\n");
    return;
  }
  const double before = cpuSeconds();
  const auto start = SteadyClock::now();
  std::this_thread::sleep_for(kIdleTime);  // this thread idles like the others; all are counted
  const double used = cpuSeconds() - before;
  const double wall = std::chrono::duration<double>(SteadyClock::now() - start).count();
  std::printf("(2) connected and idle for %.1f s: %.4f s of CPU, %.3f %% of one core (target: under 1 %%)\n", wall,
              used, 100.0 * used / wall);
}

}  // namespace

int main() {
  Log::setConsoleEnabled(false);
  const TlsTestCertificates& certificates = TlsTestCertificates::shared();
  TempDir dir;
  const std::string roots = dir.write("roots.pem", certificates.trustedCa.pem().certificatePem).string();

  // The idle part's server lives in a child, forked while this process has no threads.
  int toParent[2], toChild[2];
  if (pipe(toParent) != 0 || pipe(toChild) != 0) return 1;
  pid_t child = fork();
  if (child == 0) {
    close(toParent[0]);
    close(toChild[1]);
    TlsTestServer server(certificates.server);
    std::uint16_t port = server.port();
    if (write(toParent[1], &port, sizeof port) != sizeof port) _exit(1);
    char done;
    [[maybe_unused]] ssize_t n = read(toChild[0], &done, 1);  // until the parent is finished
    _exit(0);
  }
  close(toParent[1]);
  close(toChild[0]);
  std::uint16_t childPort = 0;
  if (read(toParent[0], &childPort, sizeof childPort) != sizeof childPort) return 1;

  messagesPerSecond(roots);
  idleCpu(roots, childPort);

  close(toChild[1]);
  waitpid(child, nullptr, 0);
  return 0;
}
