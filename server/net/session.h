#pragma once
// One client connection: the TLS handshake, frames in (decoded to texts for the
// game) and frames out (queued, one write in flight carrying everything queued so
// far), and an orderly close. A bad frame ends this session only.

#include <asio.hpp>
#include <asio/ssl.hpp>

#include <array>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "net/framing.h"
#include "server/server_settings.h"
#include "server/world/outbox.h"

namespace meridian::server::net {

class Session;

// What a session tells the server it belongs to. All calls come on the I/O thread.
class SessionHost {
 public:
  virtual ~SessionHost() = default;
  virtual void sessionOpened(Session& session) = 0;
  virtual void sessionText(SessionId id, std::string text) = 0;
  // Last call for the session, also when it never got past the handshake.
  virtual void sessionClosed(SessionId id) = 0;
};

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(SessionId id, asio::ip::tcp::socket socket, asio::ssl::context& tls, SessionHost& host,
          const ServerSettings& settings);

  void start();
  void send(std::string_view text);
  // Writes what is queued, says goodbye on the TLS layer and closes.
  void close(std::string_view reason);

  SessionId id() const { return id_; }
  const std::string& peer() const { return peer_; }

 private:
  enum class State { Handshake, Open, Closing, ShuttingDown, Closed };

  void onHandshake(const asio::error_code& ec);
  void read();
  void onRead(const asio::error_code& ec, std::size_t n);
  void write();
  void onWrite(const asio::error_code& ec);
  void beginShutdown();
  void startTlsShutdown();
  void finish(std::string_view reason);

  SessionId id_;
  asio::ssl::stream<asio::ip::tcp::socket> stream_;
  asio::steady_timer timer_;
  SessionHost& host_;
  std::size_t maxFrameLength_, maxQueuedBytes_;
  std::int64_t handshakeTimeoutMs_;
  std::string peer_;
  State state_ = State::Handshake;
  std::string closeReason_;

  wire::FrameAssembler assembler_;
  std::array<std::uint8_t, 16384> readBuffer_{};
  bool readInFlight_ = false;

  std::deque<wire::Bytes> pending_, inFlight_;
  std::vector<asio::const_buffer> buffers_;
  std::size_t queuedBytes_ = 0;
  bool writing_ = false;
};

}  // namespace meridian::server::net
