#pragma once
// One client connection: the TLS handshake, frames in (decoded to texts for the
// game) and frames out (queued, one write in flight carrying everything queued so
// far), and an orderly close. A bad frame ends this session only.
//
// Until the game admits the session (a successful login) its frames are held to the
// smaller pre-login cap. Small payloads are decoded on the I/O thread; a large one
// goes to the decoding pool while the session reads nothing more, so that one client
// inflating big frames does not hold up everyone else.

#include <asio.hpp>
#include <asio/ssl.hpp>

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/net/buffer_budget.h"
#include "server/server_settings.h"
#include "server/world/outbox.h"
#include "wire/framing.h"

namespace meridian::server::net {

class Session;

// What a session tells the server it belongs to. All calls come on the I/O thread.
class SessionHost {
 public:
  virtual ~SessionHost() = default;
  virtual void sessionOpened(Session& session) = 0;
  // The bytes the client sent, as sent (the game checks that they are UTF-8).
  virtual void sessionText(SessionId id, std::string text) = 0;
  // Last call for the session, also when it never got past the handshake.
  virtual void sessionClosed(SessionId id) = 0;
  // Runs `work` off the I/O thread, then `done` back on it.
  virtual void decodeInBackground(std::function<void()> work, std::function<void()> done) = 0;
};

class Session : public std::enable_shared_from_this<Session> {
 public:
  // Payloads up to these sizes (on the wire, and as their trailer claims inflated)
  // are decoded on the I/O thread: that costs microseconds.
  static constexpr std::size_t kInlinePayload = 16u * 1024u;
  static constexpr std::size_t kInlineInflated = 64u * 1024u;

  // `remote` is the peer's endpoint as the acceptor found it, none when it could not.
  Session(SessionId id, asio::ip::tcp::socket socket, const std::optional<asio::ip::tcp::endpoint>& remote,
          asio::ssl::context& tls, SessionHost& host, const ServerSettings& settings, BufferBudget& budget);
  // The address of an endpoint, as sessions are counted by it; "?" for none.
  static std::string addressOf(const std::optional<asio::ip::tcp::endpoint>& remote);

  void start();
  // Completes the handshake, tells the client `message` and closes; the session never
  // reaches the game.
  void refuse(std::string message);
  void send(const Message& message);
  // Writes what is queued, says goodbye on the TLS layer and closes.
  void close(std::string_view reason);
  // Closes at once, nothing more written.
  void abort(std::string_view reason) { finish(reason); }
  // The client has logged in: the larger cap of a player's frames applies.
  void admit();

  SessionId id() const { return id_; }
  const std::string& peer() const { return peer_; }
  const std::string& address() const { return address_; }

 private:
  enum class State { Handshake, Open, Closing, ShuttingDown, Closed };

  void onHandshake(const asio::error_code& ec);
  void read();
  void onRead(const asio::error_code& ec, std::size_t n);
  // Hands on every whole frame buffered, unless one is being decoded; then reads on.
  void takeFrames();
  void onDecoded(std::string text, const std::string& error);
  void badFrame(const std::string& error);
  void write();
  void onWrite(const asio::error_code& ec);
  void beginShutdown();
  void startTlsShutdown();
  void finish(std::string_view reason);
  // Draws on (or returns to) the shared budget what this session holds beyond its
  // allowance; false when the budget has nothing left for it.
  bool settleBudget();

  SessionId id_;
  asio::ssl::stream<asio::ip::tcp::socket> stream_;
  asio::steady_timer timer_;
  SessionHost& host_;
  BufferBudget& budget_;
  std::size_t maxFrameLength_, maxQueuedBytes_, inflateCap_;
  std::int64_t handshakeTimeoutMs_;
  std::string peer_, address_;
  State state_ = State::Handshake;
  std::string closeReason_;
  std::string refusal_;  // set for a connection that is only told it is refused

  wire::FrameAssembler assembler_;
  std::array<std::uint8_t, 16384> readBuffer_{};
  bool readInFlight_ = false;
  bool decoding_ = false;

  std::deque<std::shared_ptr<const wire::Bytes>> pending_, inFlight_;
  std::vector<asio::const_buffer> buffers_;
  std::size_t queuedBytes_ = 0;
  std::size_t drawn_ = 0;  // bytes taken from the budget
  bool writing_ = false;
};

}  // namespace meridian::server::net
