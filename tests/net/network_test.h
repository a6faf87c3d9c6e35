#pragma once
// Fixture of the network tests: a clean engine whose settings point at a loopback
// TLS server with test-time certificates, a worker that the test may start on a
// thread of its own, and waits that end on a condition (or a generous timeout).

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "net/client_socket_thread.h"
#include "net/secure_tcp_client.h"
#include "settings/settings.h"
#include "support/engine_test.h"
#include "support/temp_dir.h"
#include "support/tls_test_server.h"

namespace meridian::testing {

using Worker = NetworkInterface::ClientSocketThread;
using State = Worker::ConnectionState;

// The parts one after the other.
inline wire::Bytes join(std::initializer_list<wire::Bytes> parts) {
  wire::Bytes out;
  for (const wire::Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// True as soon as pred holds; re-checked whenever signal is notified.
template <class Pred>
bool waitFor(WorkerSignal& signal, Pred pred, std::chrono::milliseconds timeout = kTlsTestTimeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    std::uint64_t seen = signal.generation();
    if (pred()) return true;
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    signal.wait(seen, deadline - now);
  }
}

class NetworkTest : public EngineTest {
 protected:
  static const TlsTestCertificates& certs() { return TlsTestCertificates::shared(); }

  void SetUp() override {
    EngineTest::SetUp();
    Settings& settings = Settings::current();
    settings.serverAddress = "127.0.0.1";
    settings.tlsHostName = TlsTestCertificates::kHostName;
    settings.trustedRootsFile = dir.write("roots.pem", certs().trustedCa.pem().certificatePem).string();
  }

  void TearDown() override {
    stopWorker();
    server.reset();
    EngineTest::TearDown();
  }

  // Starts a TLS server with the given certificate and points the settings at it.
  TlsTestServer& serve(const server::PemCredentials& credentials) {
    server = std::make_unique<TlsTestServer>(credentials);
    Settings::current().serverPort = server->port();
    return *server;
  }
  TlsTestServer& serve() { return serve(certs().server); }

  void startWorker() {
    thread = std::thread([this] { worker.ClientThread(); });
  }

  // The worker must end promptly once told to, whatever it was waiting for.
  void stopWorker() {
    if (!thread.joinable()) return;
    worker.ForceClose();
    EXPECT_TRUE(waitForState(State::ShutDown)) << "the worker did not stop";
    thread.join();
  }

  bool waitForState(State state) {
    return waitFor(Worker::progress, [&] { return Worker::connectionState == state; });
  }
  // Waits for the worker's stop after it decided to stop by itself.
  bool waitForWorkerEnd() {
    bool ended = waitForState(State::ShutDown);
    if (ended) thread.join();
    return ended;
  }
  bool waitForConnected() {
    return waitFor(Worker::wakeup, [] { return SecureTcpClient::Connected.load(); });
  }
  // The next text the worker delivers to the receive queue.
  std::optional<std::string> nextReceived() {
    if (!waitFor(Worker::progress, [] { return Worker::ReceiveDeQueuePossible(); })) return std::nullopt;
    return Worker::ReceiveDeQueue()->text;
  }

  TempDir dir;
  std::unique_ptr<TlsTestServer> server;
  Worker worker;
  std::thread thread;
};

}  // namespace meridian::testing
