#pragma once
// A loopback server for tests of TLS clients: it accepts connections on 127.0.0.1
// with the certificate it is given (or holds plain TCP connections without ever
// answering), and lets the test read and write raw bytes and frames on each one.
// It runs on a thread of its own; every wait ends after a timeout, so a broken
// client fails its test instead of hanging it.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "server/net/certificate_authority.h"
#include "wire/framing.h"

namespace meridian::testing {

inline constexpr std::chrono::milliseconds kTlsTestTimeout{10000};

// Certificates made at test time: a trusted CA with a server certificate for
// kHostName, one for kOtherName and one for kHostName that has expired, and an
// untrusted CA with one for kHostName.
struct TlsTestCertificates {
  static constexpr const char* kHostName = "game.test";
  static constexpr const char* kOtherName = "other.test";

  server::CertificateAuthority trustedCa;
  server::CertificateAuthority untrustedCa;
  server::PemCredentials server;
  server::PemCredentials otherName;
  server::PemCredentials untrusted;
  server::PemCredentials expired;

  // Made once per process: key generation is the slow part.
  static const TlsTestCertificates& shared();
};

class TlsTestConnection {
 public:
  using Bytes = wire::Bytes;

  // Writes raw bytes; blocks until they are written. False when the write failed.
  bool write(std::span<const std::uint8_t> bytes);
  // A server frame of the text (gzip of its UTF-8, big-endian length first).
  bool writeFrame(std::string_view text) { return write(wire::serverFrame(text)); }

  // The next n raw bytes from the client; none on timeout or when the connection ends first.
  std::optional<Bytes> read(std::size_t n, std::chrono::milliseconds timeout = kTlsTestTimeout);
  // The next whole frame payload; none on timeout, on close or for a broken prefix.
  std::optional<Bytes> readPayload(std::chrono::milliseconds timeout = kTlsTestTimeout);
  // The text of the next client frame (base64 inside gzip); none as above or when it
  // does not decode.
  std::optional<std::string> readText(std::chrono::milliseconds timeout = kTlsTestTimeout);
  // True once the client has closed the connection (or it failed).
  bool waitForClose(std::chrono::milliseconds timeout = kTlsTestTimeout);
  // Bytes received and not yet read.
  std::size_t available() const;
  // Ends the connection from the server's side: a TLS goodbye (close_notify), then
  // the TCP connection. Returns at once; the bytes written before arrive first.
  void close();
  // Drops the TCP connection at once, without a TLS goodbye.
  void abort();

 private:
  friend class TlsTestServer;
  struct Impl;
  explicit TlsTestConnection(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
  std::shared_ptr<Impl> impl_;
};

class TlsTestServer {
 public:
  // A TLS server presenting the given certificate chain and key.
  explicit TlsTestServer(const server::PemCredentials& credentials);
  // A TCP server that accepts connections and never says a word (no handshake).
  static std::unique_ptr<TlsTestServer> silent();
  // A TCP server that reads the first bytes of each client's handshake (its hello)
  // and hangs up without answering.
  static std::unique_ptr<TlsTestServer> hangingUp();
  ~TlsTestServer();
  TlsTestServer(const TlsTestServer&) = delete;
  TlsTestServer& operator=(const TlsTestServer&) = delete;

  std::uint16_t port() const;
  // The next connection whose handshake completed (for a silent server: accepted);
  // none on timeout.
  std::shared_ptr<TlsTestConnection> accept(std::chrono::milliseconds timeout = kTlsTestTimeout);
  // Waits until at least n TCP connections were accepted / n handshakes failed.
  bool waitForAccepted(std::size_t n, std::chrono::milliseconds timeout = kTlsTestTimeout);
  bool waitForHandshakeFailures(std::size_t n, std::chrono::milliseconds timeout = kTlsTestTimeout);
  std::size_t acceptedCount() const;
  std::size_t handshakeFailures() const;
  // Stops listening; later connection attempts are refused.
  void stopListening();

 private:
  struct Impl;
  enum class Mode { Tls, Silent, HangUp };
  explicit TlsTestServer(Mode mode);
  std::shared_ptr<Impl> impl_;
};

}  // namespace meridian::testing
