#include "net/client_socket_thread.h"

#include <algorithm>
#include <asio/ip/address.hpp>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "net/secure_tcp_client.h"
#include "net/traffic_observer.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/time.h"
#include "settings/settings.h"
#include "wire/text.h"

namespace meridian {

using ClientSocketThread = NetworkInterface::ClientSocketThread;

std::atomic<bool> ClientSocketThread::shutDown{false};
std::atomic<bool> ClientSocketThread::streamEnded{false};
std::unique_ptr<SecureTcpClient> ClientSocketThread::secureTCPClient;
std::string ClientSocketThread::serverAddress;
std::int32_t ClientSocketThread::serverPort = 16777;
std::unique_ptr<ConcurrentQueue<ClientSocketThread::Bytes>> ClientSocketThread::incomingByteArrayStream;
ConcurrentQueue<ClientSocketThread::ReceivedMessage> ClientSocketThread::RecieveQueue;
ConcurrentQueue<std::string> ClientSocketThread::SendQueue;
WorkerSignal ClientSocketThread::wakeup;
WorkerSignal ClientSocketThread::progress;
std::atomic<ClientSocketThread::ConnectionState> ClientSocketThread::connectionState{ConnectionState::NotStarted};
std::atomic<std::int32_t> ClientSocketThread::retryDelaySeconds{0};
std::atomic<std::int64_t> ClientSocketThread::waitingTextBytes{0};
std::atomic<std::size_t> ClientSocketThread::maxWaitingTextBytes{kDefaultMaxWaitingTextBytes};
std::atomic<std::uint64_t> ClientSocketThread::messagesOut{0};
std::atomic<std::uint64_t> ClientSocketThread::messagesIn{0};
std::atomic<bool> ClientSocketThread::queuesServedElsewhere{false};

namespace {
[[maybe_unused]] const bool clientSocketThreadResetRegistered =
    Engine::addResetHook([] { ClientSocketThread::resetClassState(); });

// The observer is called under this lock, so that once it is removed no call of it is
// still running. The worker is its only caller.
std::mutex observerMutex;
TrafficObserver* trafficObserver = nullptr;
// Whether there is an observer, read without the lock: while there is none (the common
// case) a message costs no lock for it. Set under the lock, so that a caller that saw it
// set takes the lock and finds the observer of that moment, or none.
std::atomic<bool> trafficObserved{false};
}  // namespace

void ClientSocketThread::resetClassState() {
  // The client goes first: destroying it joins its I/O thread, so no completion
  // writes a flag after the flags below are cleared.
  secureTCPClient.reset();
  incomingByteArrayStream.reset();
  SecureTcpClient::resetClassState();
  shutDown = false;
  streamEnded = false;
  RecieveQueue.Clear();
  SendQueue.Clear();
  serverAddress.clear();
  serverPort = 16777;
  connectionState = ConnectionState::NotStarted;
  retryDelaySeconds = 0;
  waitingTextBytes = 0;
  maxWaitingTextBytes = kDefaultMaxWaitingTextBytes;
  queuesServedElsewhere = false;
  setTrafficObserver(nullptr);
  // The facade resets these too; clearing them here as well keeps the result
  // independent of the order in which the reset hooks run.
  NetworkInterface::connecting = false;
  NetworkInterface::connected = false;
  NetworkInterface::isToast = false;
}

// --- text queues ------------------------------------------------------------------

void ClientSocketThread::SendEnQueue(std::string message) {
  SendQueue.Enqueue(std::move(message));
  wakeup.notify();
}

bool ClientSocketThread::ReceiveDeQueuePossible() { return RecieveQueue.Count() > 0; }

bool ClientSocketThread::incomingPacket() { return RecieveQueue.Count() > 0; }

std::optional<ClientSocketThread::ReceivedMessage> ClientSocketThread::ReceiveDeQueue() {
  // Only the main thread takes from this queue, so a count that says a text is
  // waiting stays true until this take.
  if (RecieveQueue.Count() == 0) return std::nullopt;
  ReceivedMessage message = RecieveQueue.Dequeue();
  countWaitingText(message, false);
  return message;
}

void ClientSocketThread::ReceiveReQueue(ReceivedMessage item) {
  countWaitingText(item, true);
  RecieveQueue.Enqueue(std::move(item));
}

void ClientSocketThread::countWaitingText(const ReceivedMessage& message, bool added) {
  const std::size_t packet = message.packet ? message.packet->size() : 0;
  const auto size = static_cast<std::int64_t>(message.text.size() + packet + kTextOverhead);
  const auto limit = static_cast<std::int64_t>(maxWaitingTextBytes.load());
  if (added) {
    waitingTextBytes += size;
    return;
  }
  std::int64_t before = waitingTextBytes.fetch_sub(size);
  // The worker pauses reading frames while the queue is full: wake it once there is room.
  if (before >= limit && before - size < limit) wakeup.notify();
}

// --- traffic ----------------------------------------------------------------------

void ClientSocketThread::setTrafficObserver(TrafficObserver* observer) {
  std::lock_guard lock(observerMutex);
  trafficObserver = observer;
  trafficObserved = observer != nullptr;
}

void ClientSocketThread::observeSent(std::string_view text) {
  messagesOut.fetch_add(1, std::memory_order_relaxed);
  if (!trafficObserved) return;
  std::lock_guard lock(observerMutex);
  if (trafficObserver) trafficObserver->sent(text);
}

void ClientSocketThread::observeReceived(const ReceivedMessage& message) {
  messagesIn.fetch_add(1, std::memory_order_relaxed);
  if (!trafficObserved) return;
  std::lock_guard lock(observerMutex);
  if (trafficObserver) trafficObserver->received(message);
}

// --- connection state -------------------------------------------------------------

void ClientSocketThread::setState(ConnectionState state) {
  connectionState = state;
  progress.notify();
}

std::string ClientSocketThread::statusText() {
  switch (connectionState.load()) {
    case ConnectionState::NotStarted: return "Not connected";
    case ConnectionState::Connecting: return "Connecting to the server...";
    case ConnectionState::Connected: return "Connected";
    case ConnectionState::Failed: return "Connection failed";
    case ConnectionState::RetryWaiting:
      return "No connection to the server, retrying in " + text::formatInt(retryDelaySeconds.load()) + " s";
    case ConnectionState::CertificateRefused:
      return "The server's certificate was refused: check the trusted roots and the TLS host name";
    case ConnectionState::StartFailed: return "Cannot connect: check the server address";
    case ConnectionState::ShutDown: return "Disconnected";
  }
  return "";
}

int ClientSocketThread::retryDelayFor(int failuresSoFar) {
  int delay = kFirstRetrySeconds;
  for (int i = 1; i < failuresSoFar && delay < kMaxRetrySeconds; ++i) delay *= 2;
  return std::min(delay, kMaxRetrySeconds);
}

// Runs on the I/O thread with the outcome of an attempt.
void ClientSocketThread::onConnectionOutcome(bool failed, bool trustRefused) {
  if (shutDown) return;
  if (!failed) {
    setState(ConnectionState::Connected);
  } else {
    setState(trustRefused ? ConnectionState::CertificateRefused : ConnectionState::Failed);
  }
  wakeup.notify();
}

// --- the loop ---------------------------------------------------------------------

void ClientSocketThread::ClientThread() {
  while (true) {
    // Read before looking for work, so that an event during the pass is not lost.
    std::uint64_t seen = wakeup.generation();
    if (shutDown) break;
    if (streamEnded) {
      // The last messages before a close (a server's goodbye among them) are kept.
      deliverWhatArrived();
      shutDown = true;
      break;
    }
    bool progressed = false;
    try {
      progressed = pass();
    } catch (const std::exception& e) {
      // Nothing in a pass should throw; if something does, stop rather than die.
      Log::error(std::string("Network worker error: ") + e.what());
      shutDown = true;
      break;
    }
    if (progressed) continue;
    if (retryAt) {
      double remaining = *retryAt - Time::clock().now();
      if (remaining > 0) wakeup.wait(seen, std::chrono::duration<double>(remaining));
    } else {
      wakeup.wait(seen);
    }
  }
  ForceClose();
  // Also ends a connect still in flight, which the stream's close cannot reach, and
  // the I/O thread, so that nothing of the network runs while the process exits.
  if (secureTCPClient) secureTCPClient->Stop();
  Log::info("Client network thread shut down activated");
  setState(ConnectionState::ShutDown);
}

void ClientSocketThread::deliverWhatArrived() {
  if (!secureTCPClient || !incomingByteArrayStream) return;
  while (FillInBuffer()) {
  }
  // Each call takes at least one chunk; a frame cut off by the end is dropped.
  while (!shutDown && incomingByteArrayStream->Count() > 0) DeliverFrame();
}

bool ClientSocketThread::pass() {
  if (queuesServedElsewhere) return false;
  if (secureTCPClient && SecureTcpClient::Connected) return connectedPass();
  if (secureTCPClient) return connectingPass();
  return createClientPass();
}

bool ClientSocketThread::connectedPass() {
  bool moved = FillInBuffer();
  bool read = false;
  if (incomingByteArrayStream->Count() > 0 &&
      waitingTextBytes.load() < static_cast<std::int64_t>(maxWaitingTextBytes.load())) {
    DeliverFrame();
    read = true;
  }
  const bool sent = sendNext();
  return moved || read || sent;
}

bool ClientSocketThread::sendNext() {
  if (SendQueue.Count() == 0) return false;
  std::string text = SendQueue.Dequeue();
  if (!text.empty()) {
    secureTCPClient->EnqueueDataForWrite(SecureTcpClient::getSSLStream(), WriteFrame(text));
    observeSent(text);
  }
  return true;
}

bool ClientSocketThread::connectingPass() {
  if (NetworkInterface::connecting || NetworkInterface::connected) {
    if (connectionState == ConnectionState::Failed) {
      ++failures;
      int delay = retryDelayFor(failures);
      retryAt = Time::clock().now() + delay;
      retryDelaySeconds = delay;
      Log::info("Connecting again in " + text::formatInt(delay) + " s");
      setState(ConnectionState::RetryWaiting);
      return false;
    }
    if (!retryAt || Time::clock().now() < *retryAt) return false;
    retryAt.reset();
  }
  startAttempt();
  return false;
}

void ClientSocketThread::startAttempt() {
  try {
    SecureTcpClient::Initializing = false;
    NetworkInterface::connecting = true;
    setState(ConnectionState::Connecting);
    std::error_code ec;
    asio::ip::address address = asio::ip::make_address(serverAddress, ec);
    if (ec) throw std::invalid_argument("\"" + serverAddress + "\" is not an IP address");
    if (serverPort < 1 || serverPort > 65535)
      throw std::invalid_argument(text::formatInt(serverPort) + " is not a port");
    asio::ip::tcp::endpoint endpoint(address, static_cast<std::uint16_t>(serverPort));
    secureTCPClient->StartConnecting(serverAddress, endpoint);
  } catch (const std::exception& e) {
    Log::error(std::string("Network Error:") + e.what());
    forceReconnect = true;
    setState(ConnectionState::StartFailed);
  }
}

bool ClientSocketThread::createClientPass() {
  if (SecureTcpClient::Initializing) return false;
  SecureTcpClient::Initializing = true;
  incomingByteArrayStream = std::make_unique<ConcurrentQueue<Bytes>>();
  const Settings& settings = Settings::current();
  serverAddress = settings.serverAddress;
  serverPort = settings.serverPort;
  secureTCPClient = std::make_unique<SecureTcpClient>(
      [](SecureTcpClient& sender, const SecureTcpClient::SecureConnectionResults& results) {
        SecureTcpClient::OnClientConnectionAvailable(sender, results);
        const auto& error = results.AsyncException();
        onConnectionOutcome(error.has_value(), error && error->trustRefused);
      },
      &SecureTcpClient::ValidateServerCertificate);
  return true;
}

void ClientSocketThread::ForceClose() {
  shutDown = true;
  if (auto stream = SecureTcpClient::getSSLStream()) stream->Close();
  NetworkInterface::isToast = true;
  wakeup.notify();
}

bool ClientSocketThread::FillInBuffer() {
  if (!secureTCPClient) return false;
  const bool room = incomingByteArrayStream->Count() < kMaxQueuedChunks;
  secureTCPClient->setTakingMore(room);
  if (room) secureTCPClient->ReadIfPossible(SecureTcpClient::getSSLStream());
  std::optional<Bytes> chunk = secureTCPClient->DequeueDataForRead();
  if (!chunk) return false;
  incomingByteArrayStream->Enqueue(std::move(*chunk));
  return true;
}

// --- framing ----------------------------------------------------------------------

void ClientSocketThread::logPacket(const ReceivedMessage& message) {
  // Escaping the text is most of a line's cost: none for a line nobody takes.
  if (!Log::takes(LogLevel::Info)) return;
  // A terrain chunk's line ends with its header: the heights after it are binary.
  std::string_view text = message.text;
  const std::size_t marker = message.packet ? text.find(NetworkInterface::kTerrainBlockMarker) : std::string_view::npos;
  if (marker == std::string_view::npos) {
    Log::info("Got Packet: ", text::forLog(text));
    return;
  }
  const std::size_t end = marker + NetworkInterface::kTerrainBlockMarker.size();
  const std::size_t block = message.packet->size() > end ? message.packet->size() - end : 0;
  Log::info("Got Packet: ",
            text::forLog(text.substr(0, end)) + " (" + text::formatInt(static_cast<std::int64_t>(block)) + " bytes)");
}

ClientSocketThread::Bytes ClientSocketThread::Zip(std::string_view str) { return zip(str, 0); }

ClientSocketThread::Bytes ClientSocketThread::zip(std::string_view str, std::size_t prefix) {
  wire::MemorySource input(wire::asBytes(str));
  wire::GzipWriter output(kDeflateLevel, str.size(), prefix);
  CopyStream(input, output);
  return output.finish();
}

void ClientSocketThread::CopyStream(wire::ByteSource& input, wire::ByteSink& output) {
  std::array<std::uint8_t, kCopyBlock> block;
  while (std::size_t n = input.read(block)) output.write(std::span(block).first(n));
}

std::array<std::uint8_t, 4> ClientSocketThread::INT2LE(std::int32_t data) {
  auto u = static_cast<std::uint32_t>(data);
  return {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8), static_cast<std::uint8_t>(u >> 16),
          static_cast<std::uint8_t>(u >> 24)};
}

ClientSocketThread::Bytes ClientSocketThread::WriteFrame(std::string_view text) {
  // The codec's own client frame: the base64 and the compressor's room are the
  // thread's, so a frame costs one allocation, its own.
  return wire::clientFrame(text);
}

std::string ClientSocketThread::Unzip(std::span<const std::uint8_t> payload) {
  return wire::serverPayloadText(payload, Settings::current().maxFrameLength);
}

ClientSocketThread::ReceivedMessage ClientSocketThread::UnzipMessage(std::span<const std::uint8_t> payload) {
  bool ascii = false;
  std::string bytes = wire::serverPayloadBytes(payload, Settings::current().maxFrameLength, ascii);
  return messageOf(std::move(bytes), ascii);
}

ClientSocketThread::ReceivedMessage ClientSocketThread::messageOf(std::string bytes, bool ascii) {
  // Only a terrain chunk keeps its bytes: every other text is its bytes, uncopied.
  if (!std::string_view(bytes).starts_with(NetworkInterface::kTerrainKeyword)) {
    return ascii ? std::move(bytes) : wire::utf8Text(std::move(bytes));
  }
  Bytes packet(bytes.begin(), bytes.end());
  return {ascii ? std::move(bytes) : wire::utf8Text(std::move(bytes)), std::move(packet)};
}

bool ClientSocketThread::appendNextChunk(Bytes& piece) {
  while (true) {
    if (shutDown) return false;
    std::uint64_t seen = wakeup.generation();
    const bool ended = streamEnded;
    FillInBuffer();
    if (incomingByteArrayStream->Count() > 0) {
      Bytes next = incomingByteArrayStream->Dequeue();
      piece.insert(piece.end(), next.begin(), next.end());
      return true;
    }
    if (ended) return false;  // nothing more is coming
    // A frame that is slow to complete must not hold back what the player sends (the
    // answer to a PING above all): the rest of a large chunk may take a while.
    if (SecureTcpClient::Connected && sendNext()) continue;
    wakeup.wait(seen);
  }
}

void ClientSocketThread::requeueFrames(std::span<const std::uint8_t> rest, std::size_t cap) {
  // One chunk per whole frame the rest holds (a frame shorter than the first-piece
  // minimum shares its chunk with what follows), and the incomplete tail as one
  // more: each byte of a chunk is copied once, not once for every frame before it.
  std::vector<std::span<const std::uint8_t>> parts;
  std::size_t start = 0, at = 0;
  while (at + wire::kPrefixSize <= rest.size()) {
    const std::int32_t length = wire::readBigEndian32(rest.data() + at);
    if (length < 0 || static_cast<std::size_t>(length) > cap) break;  // the next call refuses it
    const std::size_t next = at + wire::kPrefixSize + static_cast<std::size_t>(length);
    if (next >= rest.size()) break;
    at = next;
    if (at - start >= kFirstPieceMinimum) {
      parts.push_back(rest.subspan(start, at - start));
      start = at;
    }
  }
  parts.push_back(rest.subspan(start));
  for (auto it = parts.rbegin(); it != parts.rend(); ++it)
    incomingByteArrayStream->Requeue(Bytes(it->begin(), it->end()));
}

std::optional<std::string> ClientSocketThread::ReadFrame() {
  std::optional<std::string> copy;
  readFrame(&copy);
  return copy;
}

bool ClientSocketThread::DeliverFrame() { return readFrame(nullptr); }

bool ClientSocketThread::readFrame(std::optional<std::string>* copy) {
  ConcurrentQueue<Bytes>& chunks = *incomingByteArrayStream;
  Bytes piece = chunks.Dequeue();
  while (piece.size() < kFirstPieceMinimum) {
    Log::info("Got a null packet after they said we had something... Or the length was <4?");
    if (!appendNextChunk(piece)) return false;
  }

  const std::int32_t length = wire::readBigEndian32(piece.data());
  const std::size_t cap = Settings::current().maxFrameLength;
  if (length < 0 || static_cast<std::size_t>(length) > cap) {
    // Nothing after a length like this can be trusted to be aligned.
    Log::error("Frame length " + text::formatInt(length) + " is outside 0.." +
               text::formatInt(static_cast<std::int64_t>(cap)) + "; closing the connection");
    shutDown = true;
    wakeup.notify();
    return false;
  }
  if (length > NetworkInterface::bufferSize) Log::info("INCOMING DATA ALIGNMENT ERROR! WTF?!");

  // The bytes after this frame go back to the front of the queue, so that the next
  // call starts on the next length prefix.
  const std::size_t end = wire::kPrefixSize + static_cast<std::size_t>(length);
  auto putBackSurplus = [&] {
    if (piece.size() <= end) return;
    requeueFrames(std::span(piece).subspan(end), cap);
    piece.resize(end);
  };
  putBackSurplus();
  while (piece.size() < end) {
    if (!appendNextChunk(piece)) return false;  // shut down: the partial frame is dropped
    putBackSurplus();
  }
  if (length == 0) return false;

  ReceivedMessage message;
  try {
    message = UnzipMessage(std::span(piece).subspan(wire::kPrefixSize));
  } catch (const wire::FrameError& e) {
    // The length was honoured, so the stream stays aligned: only this frame is lost.
    Log::error(std::string("Dropped a frame that does not decode: ") + e.what());
    return false;
  }
  logPacket(message);
  observeReceived(message);
  countWaitingText(message, true);
  if (copy) *copy = message.text;
  RecieveQueue.Enqueue(std::move(message));
  progress.notify();
  return true;
}

}  // namespace meridian
