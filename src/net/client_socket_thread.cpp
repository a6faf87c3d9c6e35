#include "net/client_socket_thread.h"

#include "platform/engine.h"

namespace meridian {

using ClientSocketThread = NetworkInterface::ClientSocketThread;

std::atomic<bool> ClientSocketThread::shutDown{false};
ConcurrentQueue<std::string> ClientSocketThread::RecieveQueue;
ConcurrentQueue<std::string> ClientSocketThread::SendQueue;
WorkerSignal ClientSocketThread::wakeup;

namespace {
[[maybe_unused]] const bool registered = Engine::addResetHook([] { ClientSocketThread::resetClassState(); });
}

std::string ClientSocketThread::SendEnQueue(std::string message) {
  SendQueue.Enqueue(message);
  wakeup.notify();
  return message;
}

bool ClientSocketThread::ReceiveDeQueuePossible() { return RecieveQueue.Count() > 0; }

bool ClientSocketThread::incomingPacket() { return RecieveQueue.Count() > 0; }

std::optional<std::string> ClientSocketThread::ReceiveDeQueue() {
  // Only the main thread takes from this queue, so a count that says a text is
  // waiting stays true until this take.
  if (RecieveQueue.Count() == 0) return std::nullopt;
  return RecieveQueue.Dequeue();
}

void ClientSocketThread::ReceiveReQueue(std::string item) { RecieveQueue.Enqueue(std::move(item)); }

void ClientSocketThread::resetClassState() {
  shutDown = false;
  RecieveQueue.Clear();
  SendQueue.Clear();
}

}  // namespace meridian
