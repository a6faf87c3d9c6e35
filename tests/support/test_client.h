#pragma once
// A scripted game client for tests that play against the development server, in the
// test's own process or as a child: raw TLS over loopback with Asio, frames through
// the wire codec, and reads that wait for a message with a deadline.

#include <asio.hpp>
#include <asio/ssl.hpp>

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "wire/framing.h"

namespace meridian::server::testing {

class TestClient {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kPatience{15000};  // a safety net, never a pace

  // Connects and completes the handshake, trusting only `caFile` and checking `host`.
  // `from` is the local address to connect from: 127.0.0.2 and up are loopback too,
  // and stand for clients elsewhere.
  TestClient(const asio::ip::tcp::endpoint& server, const std::filesystem::path& caFile,
             const std::string& host = "localhost", const std::string& from = "");

  void send(std::string_view text);
  void sendRaw(const wire::Bytes& bytes);
  std::size_t sent() const { return sent_; }

  // The first unread message with this keyword, read from the wire as needed; PINGs
  // are answered on the way. Throws std::runtime_error when none comes.
  std::string waitFor(std::string_view keyword, std::chrono::milliseconds patience = kPatience);
  std::string waitUntil(const std::function<bool(const std::string&)>& wanted,
                        std::chrono::milliseconds patience = kPatience);
  // Reads until the server ends the connection; false if it stays open.
  bool waitClosed(std::chrono::milliseconds patience = kPatience);
  // Drops unread messages with this keyword.
  void forget(std::string_view keyword);

  bool answerPings = true;
  const std::vector<std::string>& everything() const { return all_; }

 private:
  // Reads one chunk; false when the connection ended.
  bool readSome(Clock::time_point deadline);

  asio::io_context io_;
  asio::ssl::context tls_{asio::ssl::context::tls_client};
  asio::ssl::stream<asio::ip::tcp::socket> stream_{io_, tls_};
  wire::FrameAssembler assembler_;
  std::deque<std::string> unread_;
  std::vector<std::string> all_;
  std::size_t sent_ = 0;
  bool closed_ = false;
};

}  // namespace meridian::server::testing
