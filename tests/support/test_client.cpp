#include "support/test_client.h"

#include <openssl/ssl.h>

#include <array>
#include <stdexcept>

#include "wire/text.h"

namespace meridian::server::testing {

TestClient::TestClient(const asio::ip::tcp::endpoint& server, const std::filesystem::path& caFile,
                       const std::string& host, const std::string& from) {
  tls_.set_verify_mode(asio::ssl::verify_peer);
  tls_.load_verify_file(caFile.string());
  stream_.set_verify_callback(asio::ssl::host_name_verification(host));
  SSL_set_tlsext_host_name(stream_.native_handle(), host.c_str());
  if (!from.empty()) {
    stream_.next_layer().open(server.protocol());
    stream_.next_layer().bind({asio::ip::make_address(from), 0});
  }
  stream_.next_layer().connect(server);
  stream_.handshake(asio::ssl::stream_base::client);
}

void TestClient::send(std::string_view text) {
  sendRaw(wire::clientFrame(text));
  ++sent_;
}

void TestClient::sendRaw(const wire::Bytes& bytes) { asio::write(stream_, asio::buffer(bytes)); }

bool TestClient::readSome(Clock::time_point deadline) {
  if (closed_) return false;
  std::array<std::uint8_t, 65536> buffer;
  // would_block stands for "the handler has not run yet", which tells a timeout from a finished
  // read.
  asio::error_code result = asio::error::would_block;
  std::size_t got = 0;
  stream_.async_read_some(asio::buffer(buffer), [&](const asio::error_code& ec, std::size_t n) {
    result = ec;
    got = n;
  });
  io_.restart();
  io_.run_until(deadline);
  if (result == asio::error::would_block) {
    // The handler writes to locals of this call, so the cancelled read must complete before the
    // throw ends their life.
    stream_.next_layer().cancel();
    io_.restart();
    io_.run();
    throw std::runtime_error("nothing arrived in time");
  }
  if (result) {
    // The end of the stream; close our side too, as a client that was told to go does.
    closed_ = true;
    asio::error_code ignored;
    stream_.next_layer().close(ignored);
    return false;
  }
  assembler_.append({buffer.data(), got});
  // One chunk can complete several frames or none.
  while (auto payload = assembler_.next()) {
    std::string text = wire::serverPayloadText(*payload);
    all_.push_back(text);
    // The PONG goes through send, so sent() counts it too.
    if (answerPings && text == "PING") send("PONG PING");
    unread_.push_back(std::move(text));
  }
  return true;
}

std::string TestClient::waitUntil(const std::function<bool(const std::string&)>& wanted,
                                  std::chrono::milliseconds patience) {
  // One deadline for the whole wait: messages that don't fit never extend it.
  const auto deadline = Clock::now() + patience;
  // Each message is tested once: if three didn't fit, the search resumes at index 3 after the next
  // chunk.
  std::size_t checked = 0;
  while (true) {
    for (; checked < unread_.size(); ++checked) {
      if (wanted(unread_[checked])) {
        std::string found = std::move(unread_[checked]);
        unread_.erase(unread_.begin() + static_cast<std::ptrdiff_t>(checked));
        return found;
      }
    }
    if (!readSome(deadline)) throw std::runtime_error("the server closed the connection");
  }
}

std::string TestClient::waitFor(std::string_view keyword, std::chrono::milliseconds patience) {
  try {
    return waitUntil([&](const std::string& m) { return text::keyword(m) == keyword; }, patience);
  } catch (const std::runtime_error& e) {
    throw std::runtime_error("waiting for " + std::string(keyword) + ": " + e.what());
  }
}

bool TestClient::waitClosed(std::chrono::milliseconds patience) {
  const auto deadline = Clock::now() + patience;
  try {
    while (readSome(deadline)) {
    }
  } catch (const std::runtime_error&) {
    return false;
  }
  return true;
}

void TestClient::forget(std::string_view keyword) {
  std::erase_if(unread_, [&](const std::string& m) { return text::keyword(m) == keyword; });
}

}  // namespace meridian::server::testing
