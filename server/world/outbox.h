#pragma once
// Where the game's messages go: one text per message, addressed to a session. The
// network layer frames and writes them; tests collect them. A message that goes to
// many sessions is made once and shared: its frame is compressed the first time a
// session needs it, and every later session queues the same bytes.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "server/protocol/frame_writer.h"
#include "wire/framing.h"

namespace meridian::server {

using SessionId = std::uint64_t;

class OutgoingMessage {
 public:
  explicit OutgoingMessage(std::string text) : text_(std::move(text)) {}
  const std::string& text() const { return text_; }
  // The whole server frame, made on first use. Messages belong to the game's thread.
  const std::shared_ptr<const wire::Bytes>& frame() const {
    if (!frame_) frame_ = std::make_shared<const wire::Bytes>(protocol::serverFrame(text_));
    return frame_;
  }

 private:
  std::string text_;
  mutable std::shared_ptr<const wire::Bytes> frame_;
};

using Message = std::shared_ptr<const OutgoingMessage>;

inline Message makeMessage(std::string text) { return std::make_shared<const OutgoingMessage>(std::move(text)); }

class Outbox {
 public:
  virtual ~Outbox() = default;
  virtual void send(SessionId session, const Message& message) = 0;
  void send(SessionId session, std::string text) { send(session, makeMessage(std::move(text))); }
  // Sends what is queued, then ends the session. Nothing more is sent to it.
  virtual void close(SessionId session, std::string_view reason) = 0;
  // The session has logged in: from now on it may send the larger frames of a player.
  virtual void admit(SessionId) {}
};

}  // namespace meridian::server
