#pragma once
// The network worker: one object whose loop runs on a thread of its own. It creates
// the TLS client, connects (and retries with back-off), moves received chunks into
// message texts and sends queued texts as frames. The two text queues here are
// where it meets the main thread.
//
// The loop never spins: when a pass finds nothing to do it blocks on `wakeup`,
// which is notified when a text is queued, a read completes, an attempt ends and
// on shutdown.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "net/concurrent_queue.h"
#include "net/network_interface.h"
#include "net/worker_signal.h"
#include "wire/framing.h"

namespace meridian {

class SecureTcpClient;
class TrafficObserver;

class NetworkInterface::ClientSocketThread {
 public:
  using Bytes = std::vector<std::uint8_t>;
  using ReceivedMessage = NetworkInterface::ReceivedMessage;

  // Why there is or is not a connection, for the status line.
  enum class ConnectionState {
    NotStarted,
    Connecting,
    Connected,
    // The attempt failed; the worker is about to schedule the next one.
    Failed,
    RetryWaiting,
    // Not retried: the trust settings must change first.
    CertificateRefused,
    // The configured address could not be used; not retried.
    StartFailed,
    ShutDown,
  };

  // Block size of CopyStream.
  static constexpr std::size_t kCopyBlock = 32768;
  // The reader does not interpret a length prefix before it holds this many bytes.
  static constexpr std::size_t kFirstPieceMinimum = 5;
  // Deflate level of outgoing payloads: the fastest. Client messages are short, and
  // for a few hundred bytes of base64 the default level saves nothing (6 % at 4 KiB)
  // for a good deal more CPU.
  static constexpr int kDeflateLevel = wire::kWireDeflateLevel;
  // Flow control against a server that sends faster than the client takes in: no
  // new read while this many chunks wait to be framed, and no frame read while the
  // waiting texts hold about maxWaitingTextBytes. TCP then slows the server down.
  static constexpr std::size_t kMaxQueuedChunks = 16;
  static constexpr std::size_t kDefaultMaxWaitingTextBytes = 16u << 20;
  // Counted for each waiting text besides its characters.
  static constexpr std::size_t kTextOverhead = 64;
  // Waits between failed attempts: 1 s, doubling, at most 30 s.
  static constexpr int kFirstRetrySeconds = 1;
  static constexpr int kMaxRetrySeconds = 30;

  // --- class-wide state ---
  static std::atomic<bool> shutDown;
  // The stream has ended (the server closed it, or a read failed): what arrived
  // before the end is still turned into texts, then the worker shuts down.
  static std::atomic<bool> streamEnded;
  static std::unique_ptr<SecureTcpClient> secureTCPClient;
  // Taken from the settings when the worker creates its TLS client.
  static std::string serverAddress;
  static std::int32_t serverPort;
  // Received chunks on their way into frames; created with the TLS client.
  static std::unique_ptr<ConcurrentQueue<Bytes>> incomingByteArrayStream;
  // Received messages in arrival order: the worker appends, the main thread takes.
  static ConcurrentQueue<ReceivedMessage> RecieveQueue;
  // Texts waiting to be sent, in order: the main thread appends, the worker takes.
  static ConcurrentQueue<std::string> SendQueue;
  // Notified whenever the worker may have something new to do.
  static WorkerSignal wakeup;
  // Notified when the worker delivers a text, the connection state changes or the
  // worker stops; whoever shows the state can wait on it.
  static WorkerSignal progress;
  static std::atomic<ConnectionState> connectionState;
  // The wait before the next attempt, while RetryWaiting.
  static std::atomic<std::int32_t> retryDelaySeconds;
  // Approximate memory of the messages in RecieveQueue (texts and packets), and its limit.
  static std::atomic<std::int64_t> waitingTextBytes;
  static std::atomic<std::size_t> maxWaitingTextBytes;
  // Texts handed to the TLS stream and messages delivered from frames since the
  // process started. The engine's reset leaves them, so that a run can read its
  // totals after the reset that stops its worker: take differences.
  static std::atomic<std::uint64_t> messagesOut;
  static std::atomic<std::uint64_t> messagesIn;
  // Set when something else serves the two queues on the main thread (a replay of a
  // record): the worker then makes no connection and leaves the send queue alone, and
  // only waits to be shut down. Cleared by the engine's reset.
  static std::atomic<bool> queuesServedElsewhere;

  // --- instance state ---
  // Starting an attempt raised an error; such an error (an address that does not
  // parse) does not go away by itself, so nothing retries it.
  bool forceReconnect = false;

  // --- text queue operations ---
  // Appends a text to SendQueue, moved in, and wakes the worker.
  static void SendEnQueue(std::string message);
  static bool ReceiveDeQueuePossible();
  static bool incomingPacket();
  // The first message of RecieveQueue, or none when it is empty.
  static std::optional<ReceivedMessage> ReceiveDeQueue();
  // Appends a message at the end of RecieveQueue, behind those already waiting.
  static void ReceiveReQueue(ReceivedMessage item);

  // The worker loop; runs on the worker thread until shut down.
  void ClientThread();
  // Ends all network activity: sets shutDown, closes the stream, sets isToast.
  // Safe from any thread.
  void ForceClose();
  // Starts a read if none is in flight (and the chunk queue has room) and moves at
  // most one received chunk to incomingByteArrayStream. True when a chunk moved.
  bool FillInBuffer();

  // --- framing ---
  // The complete gzip stream of the UTF-8 bytes of str.
  static Bytes Zip(std::string_view str);
  // Copies input to output in blocks of up to 32768 bytes until input is exhausted.
  static void CopyStream(wire::ByteSource& input, wire::ByteSink& output);
  // The value in little-endian byte order.
  static std::array<std::uint8_t, 4> INT2LE(std::int32_t data);
  // A client frame: big-endian length, then the gzip of the base64 of the text.
  static Bytes WriteFrame(std::string_view text);
  // Reads one frame from the chunk queue, which must hold a chunk, and appends its
  // text to RecieveQueue. Waits for the rest of a partial frame; none when the frame
  // carries no text (L = 0, or a payload that does not decode) or on shutdown.
  std::optional<std::string> ReadFrame();
  // ReadFrame as the worker's loop runs it: the text moves into RecieveQueue and no
  // copy is returned. True when a text was delivered.
  bool DeliverFrame();
  // The text of a server payload; throws wire::FrameError when it is not gzip or
  // inflates beyond the configured frame cap.
  static std::string Unzip(std::span<const std::uint8_t> payload);
  // The message of a server payload: its text, and for a terrain chunk also its
  // bytes. Throws like Unzip.
  static ReceivedMessage UnzipMessage(std::span<const std::uint8_t> payload);
  // The message of a payload's inflated bytes, as UnzipMessage makes it: the bytes as
  // UTF-8 text, and a terrain chunk's bytes kept beside it. `ascii` says the bytes are
  // known to be all ASCII, so that the text needs no UTF-8 check.
  static ReceivedMessage messageOf(std::string bytes, bool ascii = false);

  // The status line for the current state.
  static std::string statusText();
  // The wait after the given number of consecutive failures (1 for the first).
  static int retryDelayFor(int failures);

  // Shows every text sent and every message delivered to `observer` from now on (none:
  // to nobody). Once it returns, the previous observer is not called any more, so it
  // may go. The engine's reset, which runs after the worker has stopped, removes it.
  static void setTrafficObserver(TrafficObserver* observer);

  static void resetClassState();

 private:
  // One pass of the loop; true when it did something, so that the next pass may
  // find more to do without waiting.
  bool pass();
  bool connectedPass();
  // Hands the next queued text to the TLS stream; false when none waits.
  bool sendNext();
  bool connectingPass();
  bool createClientPass();
  void startAttempt();
  // Appends the next received chunk to piece, waiting for one; false on shutdown
  // and once the stream has ended with nothing left.
  bool appendNextChunk(Bytes& piece);
  // After the stream's end: every whole frame that arrived before it becomes a text.
  void deliverWhatArrived();
  // The body of ReadFrame and DeliverFrame; copies the text into *copy when given.
  bool readFrame(std::optional<std::string>* copy);
  // Puts the bytes after a frame back at the front of the chunk queue.
  static void requeueFrames(std::span<const std::uint8_t> rest, std::size_t cap);
  // The gzip stream of str after `prefix` free bytes, fed through CopyStream.
  static Bytes zip(std::string_view str, std::size_t prefix);
  // "Got Packet:" and the text; for a terrain chunk only its header.
  static void logPacket(const ReceivedMessage& message);
  static void setState(ConnectionState state);
  static void countWaitingText(const ReceivedMessage& message, bool added);
  static void observeSent(std::string_view text);
  static void observeReceived(const ReceivedMessage& message);
  static void onConnectionOutcome(bool failed, bool trustRefused);

  int failures = 0;
  // Engine-clock time of the next attempt, while waiting to retry.
  std::optional<double> retryAt;
};

}  // namespace meridian
