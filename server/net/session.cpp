#include "server/net/session.h"

#include "server/log.h"
#include "server/protocol/messages.h"

namespace meridian::server::net {
namespace {

// The longest a client can hold up the closing by not answering the TLS goodbye.
constexpr auto kShutdownTimeout = std::chrono::seconds(2);

// "address:port" for the log, the address in brackets for IPv6.
std::string describe(const std::optional<asio::ip::tcp::endpoint>& remote) {
  if (!remote) return "?";
  std::string address = remote->address().to_string();
  if (remote->address().is_v6()) address = "[" + address + "]";
  return address + ":" + std::to_string(remote->port());
}

// What a queued frame takes: its bytes as allocated, and some 96 bytes for its shared
// owner, its vector, the allocator's headers and its place in the queue (a short
// frame takes several times its size).
std::size_t memoryOf(const wire::Bytes& frame) { return frame.capacity() + 96; }

// Many clients drop the connection without a TLS goodbye, which shows as stream_truncated; that
// counts as leaving, not as an error.
bool isOrdinaryEnd(const asio::error_code& ec) {
  return ec == asio::error::eof || ec == asio::ssl::error::stream_truncated || ec == asio::error::connection_reset;
}

}  // namespace

// Starts with the limits for clients not yet logged in, on frames and on what they inflate to;
// admit raises both.
Session::Session(SessionId id, asio::ip::tcp::socket socket, const std::optional<asio::ip::tcp::endpoint>& remote,
                 asio::ssl::context& tls, SessionHost& host, const ServerSettings& settings, BufferBudget& budget)
    : id_(id),
      stream_(std::move(socket), tls),
      timer_(stream_.get_executor()),
      host_(host),
      budget_(budget),
      maxFrameLength_(settings.maxFrameLength),
      maxQueuedBytes_(settings.maxQueuedBytes),
      inflateCap_(settings.maxFrameLengthBeforeLogin),
      handshakeTimeoutMs_(settings.handshakeTimeoutMs),
      assembler_(settings.maxFrameLengthBeforeLogin) {
  peer_ = describe(remote);
  address_ = addressOf(remote);
}

std::string Session::addressOf(const std::optional<asio::ip::tcp::endpoint>& remote) {
  return remote ? remote->address().to_string() : "?";
}

void Session::start() {
  log::info("session_opened", {{"session", id_}, {"peer", peer_}});
  timer_.expires_after(std::chrono::milliseconds(handshakeTimeoutMs_));
  // Not held forever by a client that opens a connection and never finishes its hello.
  timer_.async_wait([self = shared_from_this()](const asio::error_code& ec) {
    // A timer already due when it is cancelled still runs without an error, so the state is
    // checked as well.
    if (ec || self->state_ != State::Handshake) return;
    log::warning("tls_handshake_timeout",
                 {{"session", self->id_}, {"peer", self->peer_}, {"ms", self->handshakeTimeoutMs_}});
    self->finish("TLS handshake timed out");
  });
  stream_.async_handshake(asio::ssl::stream_base::server,
                          [self = shared_from_this()](const asio::error_code& ec) { self->onHandshake(ec); });
}

// The message is kept until the handshake is done, since it can only be sent over TLS.
void Session::refuse(std::string message) {
  refusal_ = std::move(message);
  start();
}

void Session::onHandshake(const asio::error_code& ec) {
  if (state_ != State::Handshake) return;
  if (ec) {
    log::info("tls_handshake_failed", {{"session", id_}, {"peer", peer_}, {"error", ec.message()}});
    finish("TLS handshake failed");
    return;
  }
  timer_.cancel();
  state_ = State::Open;
  // The host is not told of a refused session and nothing is read from it. close lets the message
  // just queued go out first.
  if (!refusal_.empty()) {
    send(makeMessage(refusal_));
    close("refused");
    return;
  }
  host_.sessionOpened(*this);
  // The host may have closed the session inside the call.
  if (state_ == State::Open) read();
}

void Session::admit() {
  assembler_.setMaxFrameLength(maxFrameLength_);
  inflateCap_ = maxFrameLength_;
}

void Session::read() {
  readInFlight_ = true;
  stream_.async_read_some(
      asio::buffer(readBuffer_),
      [self = shared_from_this()](const asio::error_code& ec, std::size_t n) { self->onRead(ec, n); });
}

void Session::onRead(const asio::error_code& ec, std::size_t n) {
  readInFlight_ = false;
  // Looked at before ec, which here only reports the cancellation made by beginShutdown.
  if (state_ == State::ShuttingDown) {
    startTlsShutdown();  // the read was cancelled so that the goodbye can take the stream
    return;
  }
  if (state_ != State::Open && state_ != State::Closing) return;
  if (ec) {
    finish(isOrdinaryEnd(ec) ? "the client closed the connection" : ec.message());
    return;
  }
  if (state_ == State::Closing) {
    read();  // nothing more is taken in; the read only waits for the end
    return;
  }
  assembler_.append({readBuffer_.data(), n});
  if (!settleBudget()) {
    log::warning("buffers_full", {{"session", id_}, {"peer", peer_}, {"buffered_bytes", assembler_.buffered()}});
    send(makeMessage(protocol::refused("the server cannot hold more of what you send now")));
    close("the server's buffers are full");
    return;
  }
  takeFrames();
}

void Session::takeFrames() {
  try {
    while (state_ == State::Open && !decoding_) {
      std::optional<std::span<const std::uint8_t>> payload = assembler_.nextView();
      if (!payload) break;
      if (payload->empty()) continue;  // a frame of length 0 carries no message
      std::optional<std::size_t> claim = wire::claimedSize(*payload);
      if (payload->size() <= kInlinePayload && (!claim || *claim <= kInlineInflated)) {
        host_.sessionText(id_, wire::clientPayloadBytes(*payload, inflateCap_));
        continue;
      }
      // Decoded elsewhere; nothing more is read until it is back, so texts stay in order.
      decoding_ = true;
      auto bytes = std::make_shared<const wire::Bytes>(payload->begin(), payload->end());
      auto result = std::make_shared<std::pair<std::string, std::string>>();
      host_.decodeInBackground(
          [bytes, result, cap = inflateCap_] {
            try {
              result->first = wire::clientPayloadBytes(*bytes, cap);
            } catch (const wire::FrameError& e) {
              result->second = e.what();
            }
          },
          [self = shared_from_this(), result] { self->onDecoded(std::move(result->first), result->second); });
    }
  } catch (const wire::FrameError& e) {
    badFrame(e.what());
    return;
  }
  settleBudget();  // what was taken out is given back
  if (!decoding_ && state_ == State::Open && !readInFlight_) read();
}

void Session::onDecoded(std::string text, const std::string& error) {
  decoding_ = false;
  if (state_ != State::Open) return;
  if (!error.empty()) {
    badFrame(error);
    return;
  }
  host_.sessionText(id_, std::move(text));
  takeFrames();
}

void Session::badFrame(const std::string& error) {
  log::warning("bad_frame", {{"session", id_}, {"peer", peer_}, {"error", error}});
  send(makeMessage(protocol::refused("bad frame: " + error)));
  close("bad frame");
}

// Draws from the shared budget what this session holds beyond its allowance. With an allowance of
// 100, 250 held and 90 drawn, need is 150 and 60 more are taken; when held falls to 120, need is
// 20 and 130 go back. On failure drawn_ stays as it was, so it still matches what finish must
// return.
bool Session::settleBudget() {
  if (state_ == State::Closed) return true;  // finish gave everything back
  const std::size_t held = assembler_.buffered() + queuedBytes_;
  const std::size_t need = held > BufferBudget::kAllowance ? held - BufferBudget::kAllowance : 0;
  if (need > drawn_) {
    if (!budget_.take(need - drawn_)) return false;
  } else {
    budget_.give(drawn_ - need);
  }
  drawn_ = need;
  return true;
}

void Session::send(const Message& message) {
  if (state_ != State::Open) return;
  std::shared_ptr<const wire::Bytes> frame = message->frame();
  queuedBytes_ += memoryOf(*frame);
  pending_.push_back(std::move(frame));
  if (queuedBytes_ > maxQueuedBytes_) {
    log::warning("send_backlog", {{"session", id_}, {"queued_bytes", queuedBytes_}});
    finish("the client does not read what it is sent");
    return;
  }
  if (!settleBudget()) {
    log::warning("buffers_full", {{"session", id_}, {"peer", peer_}, {"queued_bytes", queuedBytes_}});
    finish("the server's buffers are full");
    return;
  }
  if (!writing_) write();
}

// Overlapping writes on one stream could mix their bytes, so writing_ stays true until the queue
// is empty. buffers_ only points at the bytes; inFlight_ keeps the frames alive until onWrite.
void Session::write() {
  writing_ = true;
  while (!pending_.empty()) {
    inFlight_.push_back(std::move(pending_.front()));
    pending_.pop_front();
  }
  buffers_.clear();
  for (const auto& b : inFlight_) buffers_.emplace_back(asio::buffer(*b));
  asio::async_write(stream_, buffers_,
                    [self = shared_from_this()](const asio::error_code& ec, std::size_t) { self->onWrite(ec); });
}

void Session::onWrite(const asio::error_code& ec) {
  for (const auto& b : inFlight_) queuedBytes_ -= memoryOf(*b);
  inFlight_.clear();
  if (state_ == State::Closed) return;
  settleBudget();
  if (ec) {
    finish(isOrdinaryEnd(ec) ? "the client closed the connection" : ec.message());
    return;
  }
  if (!pending_.empty()) {
    write();
    return;
  }
  writing_ = false;
  if (state_ == State::Closing) beginShutdown();
}

// Before the handshake is done there is no TLS session to say goodbye on, so the connection just
// ends. Otherwise Closing stops new messages while queued ones still go out.
void Session::close(std::string_view reason) {
  if (state_ == State::Handshake) {
    finish(reason);
    return;
  }
  if (state_ != State::Open) return;
  state_ = State::Closing;
  closeReason_ = std::string(reason);
  if (!writing_) beginShutdown();
}

void Session::beginShutdown() {
  state_ = State::ShuttingDown;
  timer_.expires_after(kShutdownTimeout);
  timer_.async_wait([self = shared_from_this()](const asio::error_code& ec) {
    if (!ec) self->finish(self->closeReason_);
  });
  // The shutdown reads from the stream itself, so a running read is cancelled first and onRead
  // then starts the shutdown.
  if (readInFlight_) {
    asio::error_code ignored;
    stream_.next_layer().cancel(ignored);
  } else {
    startTlsShutdown();
  }
}

void Session::startTlsShutdown() {
  // Whatever the outcome, the connection ends with the reason given to close.
  stream_.async_shutdown([self = shared_from_this()](const asio::error_code&) { self->finish(self->closeReason_); });
}

// The one way a session ends. The state is set first, so a second call does nothing, and closing
// the socket makes outstanding operations complete. inFlight_ is left alone because a write may
// still refer to it. The host is told last: it may drop its reference, so the caller must hold
// one.
void Session::finish(std::string_view reason) {
  if (state_ == State::Closed) return;
  state_ = State::Closed;
  timer_.cancel();
  asio::error_code ignored;
  stream_.next_layer().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
  stream_.next_layer().close(ignored);
  pending_.clear();
  budget_.give(drawn_);
  drawn_ = 0;
  log::info("session_closed", {{"session", id_}, {"peer", peer_}, {"reason", reason}});
  host_.sessionClosed(id_);
}

}  // namespace meridian::server::net
