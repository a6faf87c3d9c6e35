// The outgoing commands: each builds its exact text and appends it to the send
// queue. None of them waits for an answer or logs what it sends.

#include "net/client_socket_thread.h"
#include "net/network_interface.h"

namespace meridian {

void NetworkInterface::PingReply() { ClientSocketThread::SendEnQueue("PONG PING"); }

void NetworkInterface::sendDebug(const std::string& msg) { ClientSocketThread::SendEnQueue("DEBUG " + msg); }

}  // namespace meridian
