#include "server/net/session.h"

#include "server/log.h"

namespace meridian::server::net {
namespace {

constexpr auto kShutdownTimeout = std::chrono::seconds(2);

std::string describe(const asio::ip::tcp::socket& socket) {
  asio::error_code ec;
  auto ep = socket.remote_endpoint(ec);
  if (ec) return "?";
  std::string address = ep.address().to_string();
  if (ep.address().is_v6()) address = "[" + address + "]";
  return address + ":" + std::to_string(ep.port());
}

bool isOrdinaryEnd(const asio::error_code& ec) {
  return ec == asio::error::eof || ec == asio::ssl::error::stream_truncated || ec == asio::error::connection_reset;
}

}  // namespace

Session::Session(SessionId id, asio::ip::tcp::socket socket, asio::ssl::context& tls, SessionHost& host,
                 const ServerSettings& settings)
    : id_(id),
      stream_(std::move(socket), tls),
      timer_(stream_.get_executor()),
      host_(host),
      maxFrameLength_(settings.maxFrameLength),
      maxQueuedBytes_(settings.maxQueuedBytes),
      handshakeTimeoutMs_(settings.handshakeTimeoutMs),
      assembler_(settings.maxFrameLength) {
  peer_ = describe(stream_.next_layer());
}

void Session::start() {
  log::info("session_opened", {{"session", id_}, {"peer", peer_}});
  timer_.expires_after(std::chrono::milliseconds(handshakeTimeoutMs_));
  timer_.async_wait([self = shared_from_this()](const asio::error_code& ec) {
    if (!ec && self->state_ == State::Handshake) self->finish("TLS handshake timed out");
  });
  stream_.async_handshake(asio::ssl::stream_base::server,
                          [self = shared_from_this()](const asio::error_code& ec) { self->onHandshake(ec); });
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
  host_.sessionOpened(*this);
  if (state_ == State::Open) read();
}

void Session::read() {
  readInFlight_ = true;
  stream_.async_read_some(asio::buffer(readBuffer_),
                          [self = shared_from_this()](const asio::error_code& ec, std::size_t n) { self->onRead(ec, n); });
}

void Session::onRead(const asio::error_code& ec, std::size_t n) {
  readInFlight_ = false;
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
  try {
    assembler_.append({readBuffer_.data(), n});
    while (state_ == State::Open) {
      std::optional<wire::Bytes> payload = assembler_.next();
      if (!payload) break;
      if (payload->empty()) continue;  // a frame of length 0 carries no message
      host_.sessionText(id_, wire::clientPayloadText(*payload, maxFrameLength_));
    }
  } catch (const wire::FrameError& e) {
    log::warning("bad_frame", {{"session", id_}, {"peer", peer_}, {"error", e.what()}});
    finish("bad frame");
    return;
  }
  if (state_ == State::Open || state_ == State::Closing) read();
}

void Session::send(std::string_view text) {
  if (state_ != State::Open) return;
  wire::Bytes frame = wire::serverFrame(text);
  queuedBytes_ += frame.size();
  pending_.push_back(std::move(frame));
  if (queuedBytes_ > maxQueuedBytes_) {
    log::warning("send_backlog", {{"session", id_}, {"queued_bytes", queuedBytes_}});
    finish("the client does not read what it is sent");
    return;
  }
  if (!writing_) write();
}

void Session::write() {
  writing_ = true;
  while (!pending_.empty()) {
    inFlight_.push_back(std::move(pending_.front()));
    pending_.pop_front();
  }
  buffers_.clear();
  for (const wire::Bytes& b : inFlight_) buffers_.emplace_back(asio::buffer(b));
  asio::async_write(stream_, buffers_,
                    [self = shared_from_this()](const asio::error_code& ec, std::size_t) { self->onWrite(ec); });
}

void Session::onWrite(const asio::error_code& ec) {
  for (const wire::Bytes& b : inFlight_) queuedBytes_ -= b.size();
  inFlight_.clear();
  if (state_ == State::Closed) return;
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
  if (readInFlight_) {
    asio::error_code ignored;
    stream_.next_layer().cancel(ignored);
  } else {
    startTlsShutdown();
  }
}

void Session::startTlsShutdown() {
  stream_.async_shutdown([self = shared_from_this()](const asio::error_code&) { self->finish(self->closeReason_); });
}

void Session::finish(std::string_view reason) {
  if (state_ == State::Closed) return;
  state_ = State::Closed;
  timer_.cancel();
  asio::error_code ignored;
  stream_.next_layer().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
  stream_.next_layer().close(ignored);
  pending_.clear();
  log::info("session_closed", {{"session", id_}, {"peer", peer_}, {"reason", reason}});
  host_.sessionClosed(id_);
}

}  // namespace meridian::server::net
