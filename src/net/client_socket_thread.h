#pragma once
// The network worker: one object whose loop runs on a thread of its own, moving
// received chunks into message texts and queued texts out as frames. The two text
// queues here are where it meets the main thread.

#include <atomic>
#include <optional>
#include <string>

#include "net/concurrent_queue.h"
#include "net/network_interface.h"
#include "net/worker_signal.h"

namespace meridian {

class NetworkInterface::ClientSocketThread {
 public:
  // --- class-wide state ---
  static std::atomic<bool> shutDown;
  // Received message texts in arrival order: the worker appends, the main thread takes.
  static ConcurrentQueue<std::string> RecieveQueue;
  // Texts waiting to be sent, in order: the main thread appends, the worker takes.
  static ConcurrentQueue<std::string> SendQueue;
  // Notified whenever the worker may have something new to do.
  static WorkerSignal wakeup;

  // --- text queue operations ---
  // Appends a text to SendQueue and returns it.
  static std::string SendEnQueue(std::string message);
  static bool ReceiveDeQueuePossible();
  static bool incomingPacket();
  // The first text of RecieveQueue, or none when it is empty.
  static std::optional<std::string> ReceiveDeQueue();
  // Appends a text at the end of RecieveQueue, behind those already waiting.
  static void ReceiveReQueue(std::string item);

  // The worker loop; runs on the worker thread until shut down.
  void ClientThread();
  // Ends all network activity: sets shutDown, closes the stream, sets isToast.
  void ForceClose();

  static void resetClassState();
};

}  // namespace meridian
