#pragma once
// The TLS connection to the game server.

#include "net/concurrent_queue.h"

namespace meridian {

class SecureTcpClient {
 public:
  template <class T>
  using ConcurrentQueue = ::meridian::ConcurrentQueue<T>;
};

}  // namespace meridian
