// The network worker on its own thread against a loopback server: connecting,
// retrying, sending and receiving frames, and stopping.

#include <gtest/gtest.h>

#include <asio/connect.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include <mutex>

#include "net/traffic_observer.h"
#include "network_test.h"
#include "wire/text.h"

namespace meridian::testing {
namespace {

using Bytes = wire::Bytes;

// The line the worker logs when it ends, whether the server ended the connection or the client
// stopped it.
constexpr const char* kStopped = "Client network thread shut down activated";

class WorkerTest : public NetworkTest {
 protected:
  // Starts the worker against the TLS server and waits for the server's side of the
  // connection.
  std::shared_ptr<TlsTestConnection> connect() {
    // A server that the test has already set up is kept.
    if (!server) serve();
    startWorker();
    auto peer = server->accept();
    // A missing peer is recorded as a failure but still returned as null, so callers check the
    // result with ASSERT_TRUE before they use it.
    EXPECT_TRUE(peer) << "no connection";
    EXPECT_TRUE(waitForConnected());
    return peer;
  }
};

TEST_F(WorkerTest, TextsQueuedBeforeTheHandshakeLeaveInOrderAfterIt) {
  // The send queue is static, so it takes texts before a worker or a connection exists.
  Worker::SendEnQueue("first");
  Worker::SendEnQueue("");
  Worker::SendEnQueue("second caf\xC3\xA9");
  auto peer = connect();
  ASSERT_TRUE(peer);
  EXPECT_EQ(peer->readText(), "first");
  EXPECT_EQ(peer->readText(), "second caf\xC3\xA9");
  // The empty text made no frame: the next one follows directly.
  Worker::SendEnQueue("third");
  EXPECT_EQ(peer->readText(), "third");
  EXPECT_EQ(Worker::SendQueue.Count(), 0u);

  EXPECT_TRUE(NetworkInterface::connected);
  EXPECT_FALSE(NetworkInterface::connecting);
  EXPECT_EQ(Worker::connectionState, State::Connected);
  EXPECT_EQ(Worker::statusText(), "Connected");
  EXPECT_EQ(Worker::serverPort, server->port());
  EXPECT_EQ(Worker::serverAddress, "127.0.0.1");
}

TEST_F(WorkerTest, APingIsAnsweredOverTheWire) {
  auto peer = connect();
  ASSERT_TRUE(peer);
  ASSERT_TRUE(peer->writeFrame("PING"));
  std::optional<std::string> message = nextReceived();
  ASSERT_EQ(message, "PING");
  // The test plays the application's part here: it takes the message, looks at its keyword and has
  // the reply queued for the worker to send.
  if (text::keyword(*message) == "PING") NetworkInterface::PingReply();

  // Decoded by hand from the raw bytes: length, gzip, base64.
  std::optional<Bytes> prefix = peer->read(4);
  ASSERT_TRUE(prefix);
  // The prefix is four bytes, high byte first: 00 00 00 2A would announce a payload of 42 bytes.
  std::int32_t length = (*prefix)[0] << 24 | (*prefix)[1] << 16 | (*prefix)[2] << 8 | (*prefix)[3];
  std::optional<Bytes> payload = peer->read(static_cast<std::size_t>(length));
  ASSERT_TRUE(payload);
  // Client frames carry base64 inside the gzip layer, so two layers come off here. The server's
  // frames have the text directly inside the gzip layer, as the frame built by hand in the next
  // test shows.
  Bytes base64 = wire::gunzip(*payload);
  Bytes text = wire::base64Decode(std::string(base64.begin(), base64.end()));
  EXPECT_EQ(std::string(text.begin(), text.end()), "PONG PING");
}

TEST_F(WorkerTest, ServerFramesArriveWhateverTheirShape) {
  auto peer = connect();
  ASSERT_TRUE(peer);
  const std::string longText(100000, 'L');
  const Bytes split = wire::serverFrame("split prefix");
  Bytes big = wire::frame(wire::gzip(Bytes(65537, 'B'), 0));  // stored blocks: L > 65536
  ASSERT_GT(wire::readBigEndian32(big.data()), 65536);
  ASSERT_TRUE(peer->write(join({wire::serverFrame("one"), wire::serverFrame("two")})));
  ASSERT_TRUE(peer->write(Bytes(split.begin(), split.begin() + 2)));
  ASSERT_TRUE(peer->write(Bytes(split.begin() + 2, split.end())));
  ASSERT_TRUE(peer->write(join({wire::frame({}), wire::serverFrame("after empty")})));
  ASSERT_TRUE(peer->write(wire::frame(wire::asBytes("not gzip"))));
  ASSERT_TRUE(peer->write(big));
  ASSERT_TRUE(peer->writeFrame(longText));
  ASSERT_TRUE(peer->writeFrame("caf\xC3\xA9"));

  const std::vector<std::string> expected{
      "one", "two", "split prefix", "after empty", std::string(65537, 'B'), longText, "caf\xC3\xA9"};
  for (const std::string& text : expected) EXPECT_EQ(nextReceived(), text);
  EXPECT_EQ(log.count("INCOMING DATA ALIGNMENT ERROR! WTF?!"), 1u);
  EXPECT_TRUE(log.containsPrefix("Dropped a frame that does not decode: "));
  EXPECT_FALSE(Worker::shutDown);
}

TEST_F(WorkerTest, AFloodingServerIsSlowedDownInsteadOfFillingMemory) {
  Worker::maxWaitingTextBytes = 8192;
  auto peer = connect();
  ASSERT_TRUE(peer);
  // Ten thousand messages in one burst.
  constexpr int kFrames = 10000;
  auto text = [](int i) { return "MONSTERLONG\n" + std::to_string(i) + "\n" + std::string(180, 'm'); };
  Bytes flood;
  for (int i = 0; i < kFrames; ++i) {
    Bytes frame = wire::serverFrame(text(i));
    flood.insert(flood.end(), frame.begin(), frame.end());
  }
  std::thread writer([&] { EXPECT_TRUE(peer->write(flood)); });

  // Nobody takes the texts: the worker reads frames up to the limit and no further,
  // even in the passes that follow (one of them sends this text).
  ASSERT_TRUE(waitFor(Worker::progress, [] { return Worker::waitingTextBytes >= 8192; }));
  Worker::SendEnQueue("still here");
  EXPECT_EQ(peer->readText(), "still here");
  std::size_t needed = 0;
  for (std::size_t bytes = 0; bytes < 8192; ++needed)
    bytes += text(static_cast<int>(needed)).size() + Worker::kTextOverhead;
  EXPECT_EQ(Worker::RecieveQueue.Count(), needed);
  // Chunks split at frame edges still hold no more than the reads brought in.
  std::size_t queuedBytes = 0;
  for (const Bytes& chunk : Worker::incomingByteArrayStream->CopyToArray()) queuedBytes += chunk.size();
  EXPECT_LE(queuedBytes, (Worker::kMaxQueuedChunks + 1) * static_cast<std::size_t>(NetworkInterface::bufferSize));

  // Once the texts are taken, everything arrives, in order.
  for (int i = 0; i < kFrames; ++i) {
    std::optional<std::string> received = nextReceived();
    ASSERT_TRUE(received) << i;
    ASSERT_EQ(*received, text(i));
  }
  writer.join();
}

TEST_F(WorkerTest, AServerThatStallsMidFrameIsWaitedForAndTheFrameCompletesLater) {
  auto peer = connect();
  ASSERT_TRUE(peer);
  const Bytes stalled = wire::serverFrame("QUESTDATALONG\n" + std::string(4000, 'q'));
  const std::size_t half = stalled.size() / 2;
  // A whole frame and half of the next: once the first is delivered, the worker holds the half.
  ASSERT_TRUE(peer->write(join({wire::serverFrame("before"), Bytes(stalled.begin(), stalled.begin() + half)})));
  EXPECT_EQ(nextReceived(), "before");
  // What the player sends goes out while the frame waits for its rest.
  Worker::SendEnQueue("LOCATION while stalled");
  EXPECT_EQ(peer->readText(), "LOCATION while stalled");

  // No error, no retry: a slow network is not a broken one. The rest comes in two pieces.
  ASSERT_TRUE(peer->write(Bytes(stalled.begin() + half, stalled.end() - 1)));
  // The last byte comes alone: the frame is complete with it and not before, so a count that is
  // off by one would show here.
  ASSERT_TRUE(peer->write(Bytes(stalled.end() - 1, stalled.end())));
  EXPECT_EQ(nextReceived(), "QUESTDATALONG\n" + std::string(4000, 'q'));
  EXPECT_EQ(Worker::connectionState, State::Connected);
  EXPECT_FALSE(log.containsPrefix("TLS read failed"));
  EXPECT_FALSE(Worker::shutDown);
}

TEST_F(WorkerTest, AGzipBombIsDroppedAloneWithinTheCap) {
  Settings::current().maxFrameLength = 1u << 20;
  auto peer = connect();
  ASSERT_TRUE(peer);
  // Nine hundred members of a mebibyte of zeros each: a megabyte on the wire, nearly
  // a gibibyte inflated. Every trailer is honest; only the cap stops it.
  const Bytes member = wire::gzip(Bytes(1u << 20, 0), 12);
  Bytes bomb;
  for (int i = 0; i < 900; ++i) bomb.insert(bomb.end(), member.begin(), member.end());
  ASSERT_LE(bomb.size(), Settings::current().maxFrameLength);
  ASSERT_TRUE(peer->write(join({wire::frame(bomb), wire::serverFrame("still talking")})));

  EXPECT_EQ(nextReceived(), "still talking");
  EXPECT_TRUE(
      log.contains(LogLevel::Error, "Dropped a frame that does not decode: the payload inflates beyond 1048576 bytes"));
  EXPECT_EQ(Worker::waitingTextBytes.load(), 0);
  EXPECT_EQ(Worker::connectionState, State::Connected);
  Worker::SendEnQueue("PONG PING");
  EXPECT_EQ(peer->readText(), "PONG PING");
}

// --- the server ending the connection -----------------------------------------------

enum class ServerEnd { CloseMidFrame, DropMidFrame, CloseBetweenFrames, NegativeLength, Length2GiB, LengthMinus2GiB };

// Runs one test body for six ways in which the server can end things: three close the connection,
// and three send a length that the worker refuses.
class ServerEnds : public WorkerTest, public ::testing::WithParamInterface<ServerEnd> {};

TEST_P(ServerEnds, TheWorkerStopsAndTheApplicationIsToldToQuit) {
  auto peer = connect();
  ASSERT_TRUE(peer);
  const Bytes frame = wire::serverFrame("last words");
  switch (GetParam()) {
    case ServerEnd::CloseMidFrame:
      ASSERT_TRUE(peer->write(Bytes(frame.begin(), frame.begin() + 7)));
      peer->close();
      break;
    case ServerEnd::DropMidFrame:
      ASSERT_TRUE(peer->write(Bytes(frame.begin(), frame.begin() + 7)));
      peer->abort();
      break;
    case ServerEnd::CloseBetweenFrames:
      ASSERT_TRUE(peer->write(frame));
      EXPECT_EQ(nextReceived(), "last words");
      peer->close();
      break;
    case ServerEnd::NegativeLength: ASSERT_TRUE(peer->write(Bytes{0xFF, 0xFF, 0xFF, 0xF0, 0x00, 0x00})); break;
    case ServerEnd::Length2GiB: ASSERT_TRUE(peer->write(Bytes{0x7F, 0xFF, 0xFF, 0xFF, 0x1F, 0x8B})); break;
    case ServerEnd::LengthMinus2GiB: ASSERT_TRUE(peer->write(Bytes{0x80, 0x00, 0x00, 0x00, 0x1F, 0x8B})); break;
  }
  ASSERT_TRUE(waitForWorkerEnd());
  EXPECT_TRUE(log.contains(LogLevel::Info, kStopped));
  EXPECT_TRUE(NetworkInterface::isToast);
  EXPECT_TRUE(Worker::shutDown);
  const std::string refusedLength = GetParam() == ServerEnd::NegativeLength    ? "-16"
                                    : GetParam() == ServerEnd::Length2GiB      ? "2147483647"
                                    : GetParam() == ServerEnd::LengthMinus2GiB ? "-2147483648"
                                                                               : "";
  if (!refusedLength.empty()) {
    // Refused from the prefix alone: nothing is gathered for a frame that long.
    EXPECT_TRUE(log.contains(LogLevel::Error,
                             "Frame length " + refusedLength + " is outside 0..67108864; closing the connection"));
  } else if (GetParam() == ServerEnd::DropMidFrame) {
    EXPECT_TRUE(
        log.contains(LogLevel::Error, "TLS read failed: the server closed the connection without a TLS goodbye"));
  } else {
    EXPECT_TRUE(log.contains(LogLevel::Info, "TLS read failed: the server closed the connection"));
  }
  EXPECT_FALSE(Worker::ReceiveDeQueuePossible());
  EXPECT_EQ(Worker::waitingTextBytes.load(), 0);
}

TEST_F(WorkerTest, AServerThatFallsSilentEndsTheConnectionLikeAReadFailure) {
  Settings::current().serverSilenceSeconds = 0.25;
  auto peer = connect();
  ASSERT_TRUE(peer);
  // The link stays open and the server reads, but nothing comes back: a frozen server,
  // or a NAT that forgot the flow.
  ASSERT_TRUE(peer->writeFrame("last words"));
  EXPECT_EQ(nextReceived(), "last words");
  Worker::SendEnQueue("LOCATION 1 2");
  EXPECT_EQ(peer->readText(), "LOCATION 1 2");
  ASSERT_TRUE(waitForWorkerEnd());
  EXPECT_TRUE(log.contains(LogLevel::Error, "no message from the server for 0.25 s"));
  EXPECT_FALSE(log.containsPrefix("TLS read failed"));
  EXPECT_TRUE(log.contains(LogLevel::Info, kStopped));
  EXPECT_TRUE(NetworkInterface::isToast);
  EXPECT_TRUE(peer->waitForClose());
}

TEST_F(WorkerTest, WholeFramesThatCameBeforeTheEndAreStillDelivered) {
  auto peer = connect();
  ASSERT_TRUE(peer);
  // Written and closed in one go: the end may reach the worker before the frames do.
  Bytes burst;
  for (const char* text : {"one", "two", "LOGOUT"}) {
    Bytes frame = wire::serverFrame(text);
    burst.insert(burst.end(), frame.begin(), frame.end());
  }
  const Bytes partial = wire::serverFrame("cut off");
  // Nine bytes are the prefix and five bytes of payload, so this fourth frame can never be
  // completed and must not appear among the texts.
  burst.insert(burst.end(), partial.begin(), partial.begin() + 9);
  ASSERT_TRUE(peer->write(burst));
  peer->close();
  ASSERT_TRUE(waitForWorkerEnd());
  EXPECT_TRUE(NetworkInterface::isToast);
  std::vector<std::string> texts;
  // The worker has ended, so the queue no longer changes, and what it holds is what was delivered
  // before the end.
  for (const Worker::ReceivedMessage& message : Worker::RecieveQueue.CopyToArray()) texts.push_back(message.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"one", "two", "LOGOUT"}));
}

// Each frame a TLS record of its own, as a server's gathered write sends a burst:
// one socket read takes many records, and the records after the first are read on
// the I/O thread without the worker asking. None is lost or reordered, and the
// goodbye right behind them still ends the stream after them.
TEST_F(WorkerTest, ABurstOfRecordsArrivesWholeAndInOrderBeforeTheGoodbye) {
  auto peer = connect();
  ASSERT_TRUE(peer);
  constexpr int kFrames = 300;
  auto text = [](int i) { return "MONSTERLONG\n" + std::to_string(i) + "\n" + std::string(i % 50, 'm'); };
  for (int i = 0; i < kFrames; ++i) ASSERT_TRUE(peer->write(wire::serverFrame(text(i))));
  peer->close();
  for (int i = 0; i < kFrames; ++i) {
    std::optional<std::string> received = nextReceived();
    ASSERT_TRUE(received) << i;
    ASSERT_EQ(*received, text(i));
  }
  ASSERT_TRUE(waitForWorkerEnd());
  EXPECT_TRUE(Worker::streamEnded);
  EXPECT_EQ(Worker::RecieveQueue.Count(), 0u);
}

// What the worker showed a test's observer, in order.
class SeenTraffic final : public TrafficObserver {
 public:
  // The worker calls this on its own thread while the test reads lines() on another, so both go
  // through the mutex. The view is copied into a new string before the line is stored.
  void sent(std::string_view text) override { add("out " + std::string(text)); }
  void received(const Worker::ReceivedMessage& message) override {
    // A message that carries a packet is noted by its size, since its bytes are binary; one
    // without a packet is noted by its text.
    add(message.packet ? "in a packet of " + std::to_string(message.packet->size()) + " bytes" : "in " + message.text);
  }
  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  void add(std::string line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
  }
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

TEST_F(WorkerTest, TheTrafficObserverSeesEveryMessageBothWaysUntilItIsRemoved) {
  SeenTraffic seen;
  // The counters are static and may already hold messages from earlier, so the test compares
  // differences.
  const std::uint64_t outBefore = Worker::messagesOut, inBefore = Worker::messagesIn;
  // The observer is registered by a bare pointer, so seen has to live until the call with nullptr
  // below takes it out again. It is set before the worker starts, so the first text is seen too.
  Worker::setTrafficObserver(&seen);
  Worker::SendEnQueue("LOGIN alice 0123");
  Worker::SendEnQueue("");
  auto peer = connect();
  ASSERT_TRUE(peer);
  // The worker sees a text before it reads the frames the peer writes after reading
  // it, so each answer shows that its question has been seen.
  EXPECT_EQ(peer->readText(), "LOGIN alice 0123");
  ASSERT_TRUE(peer->writeFrame("LCLWC \nx\n42\n7"));
  EXPECT_EQ(nextReceived(), "LCLWC \nx\n42\n7");
  // The three bytes at the end include a zero, so that string is built with its length; without
  // it, it would stop after FF.
  const std::string terrain = std::string(NetworkInterface::kTerrainKeyword) + "\n1\n" +
                              std::string(NetworkInterface::kTerrainBlockMarker) + std::string("\xFF\x00\x01", 3);
  ASSERT_TRUE(peer->writeFrame(terrain));
  ASSERT_TRUE(nextReceived());
  ASSERT_TRUE(peer->write(join({wire::frame(wire::asBytes("not gzip")), wire::serverFrame("PING")})));
  EXPECT_EQ(nextReceived(), "PING");
  Worker::SendEnQueue("PONG PING");
  EXPECT_EQ(peer->readText(), "PONG PING");
  ASSERT_TRUE(peer->writeFrame("after"));
  EXPECT_EQ(nextReceived(), "after");

  Worker::setTrafficObserver(nullptr);
  Worker::SendEnQueue("unseen");
  EXPECT_EQ(peer->readText(), "unseen");
  ASSERT_TRUE(peer->writeFrame("end"));
  EXPECT_EQ(nextReceived(), "end");

  // The empty text and the frame that did not decode are no messages.
  EXPECT_EQ(seen.lines(), (std::vector<std::string>{"out LOGIN alice 0123", "in LCLWC \nx\n42\n7",
                                                    "in a packet of " + std::to_string(terrain.size()) + " bytes",
                                                    "in PING", "out PONG PING", "in after"}));
  // The counters do not depend on the observer. Out went LOGIN, PONG PING and "unseen", which
  // makes 3; in came LCLWC, the terrain, PING, "after" and "end", which makes 5.
  EXPECT_EQ(Worker::messagesOut - outBefore, 3u);
  EXPECT_EQ(Worker::messagesIn - inBefore, 5u);
}

// The value of the enumerator is the index into kNames, so both must keep the same order. The name
// becomes the last part of the test's name, where googletest accepts letters, digits and
// underscores.
std::string serverEndName(const ::testing::TestParamInfo<ServerEnd>& param) {
  constexpr const char* kNames[] = {"CloseMidFrame",  "DropMidFrame", "CloseBetweenFrames",
                                    "NegativeLength", "Length2GiB",   "LengthMinus2GiB"};
  return kNames[static_cast<int>(param.param)];
}

// A new way to end the connection has to be listed here as well as in kNames and in the switch;
// one missing from this list is simply not run.
INSTANTIATE_TEST_SUITE_P(Ways, ServerEnds,
                         ::testing::Values(ServerEnd::CloseMidFrame, ServerEnd::DropMidFrame,
                                           ServerEnd::CloseBetweenFrames, ServerEnd::NegativeLength,
                                           ServerEnd::Length2GiB, ServerEnd::LengthMinus2GiB),
                         serverEndName);

// --- connection failures ------------------------------------------------------------

enum class BadCertificate { WrongName, UntrustedRoot, Expired };

class RefusedCertificate : public WorkerTest, public ::testing::WithParamInterface<BadCertificate> {};

TEST_P(RefusedCertificate, FailsWithTheReasonsAndIsNotRetried) {
  struct Expected {
    const server::PemCredentials* credentials;
    const char* policyLine;
    // The line that tells a person which of the three it was.
    const char* refusal;
  };
  // The rows stand in the order of BadCertificate, whose value picks one. The last text stops
  // before the date, which is why the log is searched for a prefix.
  const Expected expected[] = {
      {&certs().otherName, "RemoteCertificateNameMismatch",
       "the server's certificate was refused: it is for another host: \"other.test\", not \"game.test\""},
      {&certs().untrusted, "RemoteCertificateChainErrors",
       "the server's certificate was refused: it comes from an unknown certificate authority"},
      {&certs().expired, "RemoteCertificateChainErrors", "the server's certificate was refused: it expired on "},
  };
  const Expected& e = expected[static_cast<int>(GetParam())];
  // A wrong host name is no fault of the certificate chain, so the lines that begin with a tab are
  // expected for the other two cases and must be absent for this one.
  const bool chain = GetParam() != BadCertificate::WrongName;
  serve(*e.credentials);
  Worker::SendEnQueue("LOGIN bob 1234");
  startWorker();
  ASSERT_TRUE(waitForState(State::CertificateRefused));
  EXPECT_TRUE(log.contains(LogLevel::Info, e.policyLine));
  EXPECT_EQ(log.containsPrefix("\t"), chain);
  EXPECT_TRUE(log.contains(LogLevel::Info, "Something went wrong..."));
  EXPECT_TRUE(log.containsPrefix(e.refusal));
  EXPECT_EQ(Worker::statusText(),
            "The server's certificate was refused: check the trusted roots and the TLS host name");

  // However long the user waits, no second attempt is made and nothing is sent.
  clock().advance(3600);
  // An hour is far longer than the longest retry delay of 30 s, and the wakeup gives the worker
  // the occasion to look at the clock. LOGIN must still be in the queue afterwards, since it must
  // not go to a server whose certificate was refused.
  Worker::wakeup.notify();
  EXPECT_FALSE(log.containsPrefix("Connecting again"));
  EXPECT_EQ(server->acceptedCount(), 1u);
  EXPECT_EQ(Worker::SendQueue.CopyToArray(), std::vector<std::string>{"LOGIN bob 1234"});
  EXPECT_FALSE(NetworkInterface::connected);
}

std::string certificateName(const ::testing::TestParamInfo<BadCertificate>& param) {
  constexpr const char* kNames[] = {"WrongName", "UntrustedRoot", "Expired"};
  return kNames[static_cast<int>(param.param)];
}

INSTANTIATE_TEST_SUITE_P(Certificates, RefusedCertificate,
                         ::testing::Values(BadCertificate::WrongName, BadCertificate::UntrustedRoot,
                                           BadCertificate::Expired),
                         certificateName);

TEST_F(WorkerTest, ARefusedConnectionIsRetriedWithBackoff) {
  serve();
  // serve() has settled the port; with nobody listening on it any more, the system refuses each
  // attempt at once.
  server->stopListening();
  Worker::SendEnQueue("queued while away");
  startWorker();
  std::size_t failures = 0;
  // The delay doubles with each failure and is capped at 30 s, where 32 would come next.
  for (int delay : {1, 2, 4, 8, 16, 30, 30}) {
    ++failures;
    SCOPED_TRACE(delay);
    // The state alone could still be that of the round before, so the number of logged failures
    // has to match as well.
    ASSERT_TRUE(waitFor(Worker::progress, [&] {
      return Worker::connectionState == State::RetryWaiting && log.count("Something went wrong...") == failures;
    }));
    EXPECT_EQ(Worker::retryDelaySeconds, delay);
    // The delay of 30 s occurs twice: failures 6 and 7 must have logged it once and twice, hence
    // failures - 5.
    EXPECT_EQ(log.count("Connecting again in " + std::to_string(delay) + " s"), delay == 30 ? failures - 5 : 1u);
    EXPECT_EQ(Worker::statusText(), "No connection to the server, retrying in " + std::to_string(delay) + " s");
    // The engine clock, not the wall clock, says when the next attempt is due.
    clock().advance(delay);
    // The worker has to be woken to look at the engine clock again, because moving that clock
    // takes no real time.
    Worker::wakeup.notify();
  }
  EXPECT_TRUE(log.containsPrefix("could not connect to 127.0.0.1:"));
  EXPECT_EQ(Worker::SendQueue.CopyToArray(), std::vector<std::string>{"queued while away"});
  // A high number of failures stays at the cap, where plain doubling would long have overflowed.
  EXPECT_EQ(Worker::retryDelayFor(100), 30);
}

TEST_F(WorkerTest, AnAddressThatDoesNotParseIsReportedOnce) {
  // This is a host name and not an IP address. The worker does not look it up; it ends in
  // StartFailed instead of RetryWaiting, because waiting would not mend the setting.
  Settings::current().serverAddress = "game.example";
  startWorker();
  ASSERT_TRUE(waitForState(State::StartFailed));
  EXPECT_TRUE(log.contains(LogLevel::Error, "Network Error:\"game.example\" is not an IP address"));
  EXPECT_TRUE(worker.forceReconnect);
  EXPECT_TRUE(NetworkInterface::connecting);
  EXPECT_EQ(Worker::statusText(), "Cannot connect: check the server address");
}

// --- stopping -----------------------------------------------------------------------

enum class Busy { ConnectInFlight, HandshakeInFlight, PartialFrame, WaitingToRetry, Idle };

class ForceClose : public WorkerTest, public ::testing::WithParamInterface<Busy> {};

TEST_P(ForceClose, EndsTheWorkerPromptlyWhateverItWaitsFor) {
  // These objects are declared outside the switch so that the sockets and servers stay open until
  // the worker has been stopped; closed earlier, they would end the very wait that is being
  // tested.
  asio::io_context io;
  asio::ip::tcp::acceptor full(io);
  asio::ip::tcp::socket filler(io);
  std::unique_ptr<TlsTestServer> silent;
  std::shared_ptr<TlsTestConnection> peer;
  switch (GetParam()) {
    case Busy::ConnectInFlight: {
      // A listener that never accepts and whose queue is full drops the next SYN,
      // so the worker's connect stays in flight.
      full.open(asio::ip::tcp::v4());
      // Port 0 lets the system pick a free port, which the worker then gets through
      // local_endpoint().
      full.bind({asio::ip::address_v4::loopback(), 0});
      full.listen(0);
      filler.connect(full.local_endpoint());
      Settings::current().serverPort = full.local_endpoint().port();
      startWorker();
      ASSERT_TRUE(waitForState(State::Connecting));
      break;
    }
    case Busy::HandshakeInFlight:
      silent = TlsTestServer::silent();
      Settings::current().serverPort = silent->port();
      startWorker();
      // The TCP connection is accepted at this point, but the test does not wait for the worker to
      // become connected as connect() does, since the handshake is what the stop has to interrupt.
      peer = silent->accept();
      ASSERT_TRUE(peer);
      break;
    case Busy::PartialFrame:
      peer = connect();
      ASSERT_TRUE(peer);
      // Two zero bytes are half of a length prefix, so the worker cannot yet know how long the
      // frame is.
      ASSERT_TRUE(peer->write(Bytes{0x00, 0x00}));
      break;
    case Busy::WaitingToRetry:
      serve();
      server->stopListening();
      startWorker();
      ASSERT_TRUE(waitForState(State::RetryWaiting));
      break;
    case Busy::Idle:
      peer = connect();
      ASSERT_TRUE(peer);
      break;
  }
  stopWorker();
  EXPECT_TRUE(log.contains(LogLevel::Info, kStopped));
  EXPECT_TRUE(NetworkInterface::isToast);
  EXPECT_EQ(Worker::statusText(), "Disconnected");
  // There is no peer in ConnectInFlight and WaitingToRetry, where no connection came about. In the
  // other three cases the server's side must see the connection close.
  if (peer) {
    EXPECT_TRUE(peer->waitForClose());
  }
}

// As with the other name functions, the order of kNames has to follow the order of the enum.
std::string busyName(const ::testing::TestParamInfo<Busy>& param) {
  constexpr const char* kNames[] = {"ConnectInFlight", "HandshakeInFlight", "PartialFrame", "WaitingToRetry", "Idle"};
  return kNames[static_cast<int>(param.param)];
}

INSTANTIATE_TEST_SUITE_P(While, ForceClose,
                         ::testing::Values(Busy::ConnectInFlight, Busy::HandshakeInFlight, Busy::PartialFrame,
                                           Busy::WaitingToRetry, Busy::Idle),
                         busyName);

}  // namespace
}  // namespace meridian::testing
