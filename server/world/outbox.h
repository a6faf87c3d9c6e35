#pragma once
// Where the game's messages go: one text per message, addressed to a session. The
// network layer frames and writes them; tests collect them.

#include <cstdint>
#include <string>
#include <string_view>

namespace meridian::server {

using SessionId = std::uint64_t;

class Outbox {
 public:
  virtual ~Outbox() = default;
  virtual void send(SessionId session, std::string message) = 0;
  // Sends what is queued, then ends the session. Nothing more is sent to it.
  virtual void close(SessionId session, std::string_view reason) = 0;
};

}  // namespace meridian::server
