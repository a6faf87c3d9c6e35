#pragma once
// The one place where every message of the connection can be seen: each text the
// network worker takes to send, and each message it delivers from a frame. A recorder
// or a monitor installs itself with ClientSocketThread::setTrafficObserver.

#include <string_view>

#include "net/network_interface.h"

namespace meridian {

class TrafficObserver {
 public:
  virtual ~TrafficObserver() = default;

  // Both run on the network worker thread, between its reads and writes: they must
  // be thread-safe and quick (copy what is needed and leave; no file or network
  // waits) and must not call into the worker.
  // A text handed to the TLS stream, as the peer will read it.
  virtual void sent(std::string_view text) = 0;
  // A message just taken from a frame, before the main thread can see it; a terrain
  // chunk carries the frame's bytes besides its text.
  virtual void received(const NetworkInterface::ReceivedMessage& message) = 0;
};

}  // namespace meridian
