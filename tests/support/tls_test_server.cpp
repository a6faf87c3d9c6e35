#include "support/tls_test_server.h"

#include <asio/buffer.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <asio/ssl/context.hpp>
#include <asio/ssl/stream.hpp>
#include <asio/write.hpp>
#include <functional>
#include <future>

namespace meridian::testing {

using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

const TlsTestCertificates& TlsTestCertificates::shared() {
  static const TlsTestCertificates certificates = [] {
    auto trusted = server::CertificateAuthority::generate("Meridian test CA");
    auto untrusted = server::CertificateAuthority::generate("Somebody else's CA");
    auto withChain = [](const server::CertificateAuthority& ca, const std::string& name) {
      server::PemCredentials issued = ca.issueServerCertificate(name);
      issued.certificatePem += ca.pem().certificatePem;  // the chain up to its root
      return issued;
    };
    server::PemCredentials expired = trusted.issueServerCertificate(kHostName, 30, 60);
    expired.certificatePem += trusted.pem().certificatePem;
    return TlsTestCertificates{trusted,
                               untrusted,
                               withChain(trusted, kHostName),
                               withChain(trusted, kOtherName),
                               withChain(untrusted, kHostName),
                               expired};
  }();
  return certificates;
}

// --- one connection -----------------------------------------------------------------

struct TlsTestConnection::Impl : std::enable_shared_from_this<Impl> {
  // Completion handlers hold a shared pointer to this object, so it outlives its pending
  // operations even when the test drops its handle.
  explicit Impl(asio::io_context& ioIn) : io(ioIn) {}

  asio::io_context& io;
  // Both go while the server's I/O context still exists (see ~TlsTestServer).
  std::unique_ptr<tcp::socket> socket;
  // Wraps a reference to the socket, so it must be destroyed before the socket is.
  std::unique_ptr<asio::ssl::stream<tcp::socket&>> tls;
  std::vector<std::uint8_t> readBuffer = std::vector<std::uint8_t>(65536);

  // Writes queued on the I/O thread, one in flight at a time.
  std::deque<std::pair<std::shared_ptr<Bytes>, std::function<void(bool)>>> writes;
  // These three flags and the write queue are touched only on the I/O thread and need no lock.
  bool writing = false;
  bool reading = false;
  bool closing = false;

  // Guards the fields below, which the I/O thread and the test's threads share.
  mutable std::mutex mutex;
  std::condition_variable changed;
  Bytes received;
  // Index of the first unread byte. Bytes stay in received after being read: with 10 received and
  // a position of 4, 6 are available.
  std::size_t readPosition = 0;
  bool ended = false;
  bool detached = false;

  // Queues work for the I/O thread unless the server is gone; false then.
  template <class F>
  bool post(F&& f) {
    // Held across both the check and the post, so the server cannot detach the connection in
    // between and leave io dangling.
    std::lock_guard lock(mutex);
    if (detached) return false;
    asio::post(io, std::forward<F>(f));
    return true;
  }

  // Calls f with the TLS stream when there is one, else with the bare socket. The two types
  // differ, so f must be generic.
  template <class F>
  void withStream(F&& f) {
    if (tls) {
      f(*tls);
    } else {
      f(*socket);
    }
  }

  void end() {
    std::error_code ignored;
    socket->shutdown(tcp::socket::shutdown_both, ignored);
    socket->close(ignored);
    {
      std::lock_guard lock(mutex);
      // Set under the mutex before notifying, so a waiter cannot miss it between its check and its
      // sleep.
      ended = true;
    }
    changed.notify_all();
  }

  void sayGoodbye() {
    // The connection ends whatever the shutdown's result, so a client that breaks off still leads
    // to end().
    tls->async_shutdown([self = shared_from_this()](std::error_code) { self->end(); });
  }

  // Keeps one read in flight, since readBuffer is reused: the next starts only after the last
  // one's bytes were copied out. An error stops the chain and marks the connection as ended.
  void startReading() {
    reading = true;
    withStream([this](auto& stream) {
      stream.async_read_some(asio::buffer(readBuffer), [self = shared_from_this()](std::error_code ec, std::size_t n) {
        self->reading = false;
        // Once closing, the read's result is dropped, even if it brought data, and the goodbye
        // takes its place.
        if (self->closing) {
          self->sayGoodbye();
          return;
        }
        {
          std::lock_guard lock(self->mutex);
          if (ec) {
            self->ended = true;
          } else {
            self->received.insert(self->received.end(), self->readBuffer.begin(),
                                  self->readBuffer.begin() + static_cast<std::ptrdiff_t>(n));
          }
        }
        self->changed.notify_all();
        if (!ec) self->startReading();
      });
    });
  }

  void writeNext() {
    if (writing || writes.empty() || !socket) return;
    writing = true;
    auto buffer = writes.front().first;
    withStream([&](auto& stream) {
      asio::async_write(stream, asio::buffer(*buffer),
                        [self = shared_from_this(), buffer](std::error_code ec, std::size_t) {
                          auto done = std::move(self->writes.front().second);
                          self->writes.pop_front();
                          self->writing = false;
                          done(!ec);
                          self->writeNext();
                        });
    });
  }

  template <class Pred>
  bool waitUntil(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds timeout, Pred pred) {
    // The caller holds the lock, and pred runs under it. The result is pred's value at the end, so
    // a condition met just at the deadline still counts.
    return changed.wait_until(lock, Clock::now() + timeout, pred);
  }
};

bool TlsTestConnection::write(std::span<const std::uint8_t> bytes) {
  // The bytes and the result are shared with the I/O thread, because this call may time out and
  // return before the write completes.
  auto buffer = std::make_shared<Bytes>(bytes.begin(), bytes.end());
  auto result = std::make_shared<std::optional<bool>>();
  bool posted = impl_->post([impl = impl_, buffer, result] {
    impl->writes.emplace_back(buffer, [impl, result](bool ok) {
      {
        std::lock_guard lock(impl->mutex);
        *result = ok;
      }
      impl->changed.notify_all();
    });
    impl->writeNext();
  });
  if (!posted) return false;
  std::unique_lock lock(impl_->mutex);
  // An empty result means the write is still pending. If the wait ends that way, by timeout or
  // because the server went, the answer is false.
  impl_->waitUntil(lock, kTlsTestTimeout, [&] { return result->has_value() || impl_->detached; });
  return result->value_or(false);
}

std::optional<TlsTestConnection::Bytes> TlsTestConnection::read(std::size_t n, std::chrono::milliseconds timeout) {
  std::unique_lock lock(impl_->mutex);
  auto enough = [&] { return impl_->received.size() - impl_->readPosition >= n; };
  impl_->waitUntil(lock, timeout, [&] { return enough() || impl_->ended || impl_->detached; });
  // Tested again whatever ended the wait, so bytes that came before the close can still be read.
  // With 3 left and 4 wanted the answer is none, and the 3 stay available.
  if (!enough()) return std::nullopt;
  auto begin = impl_->received.begin() + static_cast<std::ptrdiff_t>(impl_->readPosition);
  Bytes out(begin, begin + static_cast<std::ptrdiff_t>(n));
  impl_->readPosition += n;
  return out;
}

std::optional<TlsTestConnection::Bytes> TlsTestConnection::readPayload(std::chrono::milliseconds timeout) {
  // Prefix and payload share one deadline: if the prefix takes 4 of 10 seconds, the payload gets
  // the remaining 6.
  const auto deadline = Clock::now() + timeout;
  std::optional<Bytes> prefix = read(wire::kPrefixSize, timeout);
  if (!prefix) return std::nullopt;
  std::int32_t length = wire::readBigEndian32(prefix->data());
  // Must precede the cast below, which would turn a negative length into a huge size.
  if (length < 0) return std::nullopt;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  // With no time left, the read still returns a payload that has already arrived.
  return read(static_cast<std::size_t>(length), std::max(left, std::chrono::milliseconds(0)));
}

std::optional<std::string> TlsTestConnection::readText(std::chrono::milliseconds timeout) {
  std::optional<Bytes> payload = readPayload(timeout);
  if (!payload) return std::nullopt;
  try {
    return wire::clientPayloadText(*payload);
  } catch (const wire::FrameError&) {
    return std::nullopt;
  }
}

// Also true once this side has ended the connection or the server is gone.
bool TlsTestConnection::waitForClose(std::chrono::milliseconds timeout) {
  std::unique_lock lock(impl_->mutex);
  return impl_->waitUntil(lock, timeout, [&] { return impl_->ended || impl_->detached; });
}

std::size_t TlsTestConnection::available() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->received.size() - impl_->readPosition;
}

void TlsTestConnection::close() {
  impl_->post([impl = impl_] {
    if (!impl->socket) return;
    if (!impl->tls) {
      impl->end();
      return;
    }
    // A TLS goodbye (close_notify) first, which the client reads as the end of the
    // stream. The read in flight is cancelled first: its completion starts it.
    impl->closing = true;
    if (impl->reading) {
      std::error_code ignored;
      impl->socket->cancel(ignored);
    } else {
      // No read is pending whose completion could start the goodbye, so it starts here.
      impl->sayGoodbye();
    }
  });
}

void TlsTestConnection::abort() {
  impl_->post([impl = impl_] {
    if (impl->socket) impl->end();
  });
}

// --- the server ---------------------------------------------------------------------

struct TlsTestServer::Impl {
  explicit Impl(Mode modeIn) : mode(modeIn) {}

  Mode mode;
  // Declared before the acceptor, which uses it and so must be destroyed first.
  asio::io_context io;
  // Filled only in TLS mode, and before start().
  std::optional<asio::ssl::context> ssl;
  tcp::acceptor acceptor{io};
  std::thread thread;

  mutable std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::shared_ptr<TlsTestConnection::Impl>> ready;
  // Every accepted connection, handed out or not, so that the destructor can reach their sockets.
  std::vector<std::shared_ptr<TlsTestConnection::Impl>> all;
  std::size_t accepted = 0;
  std::size_t failures = 0;
  std::uint16_t port = 0;

  // Each accept starts the next one. Handshakes run asynchronously, so a slow client doesn't hold
  // up those after it.
  void acceptNext() {
    acceptor.async_accept([this](std::error_code ec, tcp::socket socket) {
      if (ec) return;  // stopped listening
      auto connection = std::make_shared<TlsTestConnection::Impl>(io);
      std::error_code ignored;
      socket.set_option(tcp::no_delay(true), ignored);  // small writes leave at once
      connection->socket = std::make_unique<tcp::socket>(std::move(socket));
      {
        std::lock_guard lock(mutex);
        ++accepted;
        all.push_back(connection);
      }
      changed.notify_all();
      if (mode == Mode::HangUp) {
        // Such a connection is never published, so accept() on a server of this kind times out.
        connection->socket->async_read_some(asio::buffer(connection->readBuffer),
                                            [connection](std::error_code, std::size_t) { connection->end(); });
      } else if (mode == Mode::Silent) {
        // Reading goes on even here, so the test can inspect what the client sent and notice when
        // it leaves.
        connection->startReading();
        publish(connection);
      } else {
        connection->tls = std::make_unique<asio::ssl::stream<tcp::socket&>>(*connection->socket, *ssl);
        connection->tls->async_handshake(asio::ssl::stream_base::server, [this, connection](std::error_code e) {
          if (e) {
            {
              std::lock_guard lock(mutex);
              ++failures;
            }
            changed.notify_all();
            // A failed handshake is counted but never reaches accept().
            return;
          }
          connection->startReading();
          publish(connection);
        });
      }
      acceptNext();
    });
  }

  void publish(const std::shared_ptr<TlsTestConnection::Impl>& connection) {
    {
      std::lock_guard lock(mutex);
      ready.push_back(connection);
    }
    changed.notify_all();
  }

  template <class Pred>
  bool waitUntil(std::chrono::milliseconds timeout, Pred pred) {
    std::unique_lock lock(mutex);
    return changed.wait_until(lock, Clock::now() + timeout, pred);
  }

  void start() {
    acceptor.open(tcp::v4());
    acceptor.set_option(tcp::acceptor::reuse_address(true));
    // Port 0 lets the system pick a free port, so servers can run side by side; the number is read
    // back below.
    acceptor.bind(tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    acceptor.listen();
    port = acceptor.local_endpoint().port();
    // Gives the context work before the thread starts, as run() returns at once when there is
    // none. The port is set by then too, so reading it needs no lock.
    acceptNext();
    thread = std::thread([this] { io.run(); });
  }
};

// Doesn't start the server: the callers do that once the mode's settings are in place.
TlsTestServer::TlsTestServer(Mode mode) : impl_(std::make_shared<Impl>(mode)) {}

TlsTestServer::TlsTestServer(const server::PemCredentials& credentials) : TlsTestServer(Mode::Tls) {
  impl_->ssl.emplace(asio::ssl::context::tls_server);
  impl_->ssl->use_certificate_chain(asio::buffer(credentials.certificatePem));
  impl_->ssl->use_private_key(asio::buffer(credentials.privateKeyPem), asio::ssl::context::pem);
  impl_->start();
}

std::unique_ptr<TlsTestServer> TlsTestServer::silent() {
  // The constructor is private, which rules out make_unique.
  std::unique_ptr<TlsTestServer> server(new TlsTestServer(Mode::Silent));
  server->impl_->start();
  return server;
}

std::unique_ptr<TlsTestServer> TlsTestServer::hangingUp() {
  std::unique_ptr<TlsTestServer> server(new TlsTestServer(Mode::HangUp));
  server->impl_->start();
  return server;
}

TlsTestServer::~TlsTestServer() {
  impl_->io.stop();
  // After the join no handler can run, so the streams can be destroyed from this thread.
  if (impl_->thread.joinable()) impl_->thread.join();
  std::lock_guard lock(impl_->mutex);
  // Connections handed to tests may outlive the server: their sockets go now, while
  // the I/O context they belong to still exists.
  for (const auto& connection : impl_->all) {
    std::lock_guard connectionLock(connection->mutex);
    // The stream goes before the socket it refers to.
    connection->tls.reset();
    connection->socket.reset();
    connection->detached = true;
    // Wakes a test blocked in a read or write, which then sees detached and returns.
    connection->changed.notify_all();
  }
  impl_->all.clear();
  impl_->ready.clear();
}

std::uint16_t TlsTestServer::port() const { return impl_->port; }

// Hands out connections in the order they became ready, which for TLS is the order the handshakes
// finished and not that of the TCP accepts.
std::shared_ptr<TlsTestConnection> TlsTestServer::accept(std::chrono::milliseconds timeout) {
  if (!impl_->waitUntil(timeout, [&] { return !impl_->ready.empty(); })) return nullptr;
  std::lock_guard lock(impl_->mutex);
  auto connection = impl_->ready.front();
  impl_->ready.pop_front();
  return std::shared_ptr<TlsTestConnection>(new TlsTestConnection(connection));
}

// The count runs from the server's start and never falls: after two connections, waiting for 2
// returns at once, and waiting for a new one takes 3.
bool TlsTestServer::waitForAccepted(std::size_t n, std::chrono::milliseconds timeout) {
  return impl_->waitUntil(timeout, [&] { return impl_->accepted >= n; });
}

bool TlsTestServer::waitForHandshakeFailures(std::size_t n, std::chrono::milliseconds timeout) {
  return impl_->waitUntil(timeout, [&] { return impl_->failures >= n; });
}

std::size_t TlsTestServer::acceptedCount() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->accepted;
}

std::size_t TlsTestServer::handshakeFailures() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->failures;
}

void TlsTestServer::stopListening() {
  std::promise<void> done;
  // The acceptor is not safe to use from two threads, so it is closed on the I/O thread. The
  // pending accept then completes with an error, which ends the accept chain.
  asio::post(impl_->io, [&] {
    std::error_code ignored;
    impl_->acceptor.close(ignored);
    done.set_value();
  });
  // Blocks until the close is done, which also keeps done alive for the handler that refers to it.
  done.get_future().wait();
}

}  // namespace meridian::testing
