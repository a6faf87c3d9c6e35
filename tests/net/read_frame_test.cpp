// The worker's framing on its own: frames written for the server, and frames read
// from chunks placed straight into the chunk queue (no sockets).

#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "network_test.h"
#include "wire/text.h"

namespace meridian::testing {
namespace {

using Bytes = wire::Bytes;

// Log texts that the tests below count; they have to match what the worker writes, character for
// character.
constexpr const char* kShortPiece = "Got a null packet after they said we had something... Or the length was <4?";
constexpr const char* kAlignment = "INCOMING DATA ALIGNMENT ERROR! WTF?!";

// Copies the half-open range from..to without a bounds check, so the caller keeps from <= to <=
// b.size().
Bytes slice(const Bytes& b, std::size_t from, std::size_t to) {
  return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(to));
}

// The generator's sequence is fixed by the standard, so a given length and seed give the same text
// on every run.
std::string letters(std::size_t n, unsigned seed = 7) {
  std::mt19937 random(seed);
  std::string s(n, 'a');
  for (char& c : s) c = static_cast<char>('a' + random() % 26);
  return s;
}

// A server frame whose gzip payload is exactly `size` bytes, and its text: stored
// (level 0) blocks of random letters, grown until the payload fits.
std::pair<Bytes, std::string> serverFrameWithPayloadSize(std::size_t size) {
  // The first guess has to be low, because the loop can only grow n. A stored stream in one block
  // costs 10 + 5 + 8 = 23 bytes, so for size 1000 the guess of 970 gives 993 and the next round
  // adds 7. A size below 30 would wrap around.
  std::size_t n = size - 30;
  while (true) {
    std::string text = letters(n);
    Bytes payload = wire::gzip(wire::asBytes(text), 0);
    if (payload.size() == size) return {wire::frame(payload), text};
    if (payload.size() > size) throw std::logic_error("no stored stream of that size");
    // Growing the text can open another stored block, whose header may push the payload past the
    // target; the throw above ends the search then.
    n += size - payload.size();
  }
}

// Runs ReadFrame without a connection: the test plays the receiving side by queueing chunks
// itself. Unless a test adds a thread, a frame left incomplete would make ReadFrame wait with
// nobody to wake it.
class ReadFrame : public NetworkTest {
 protected:
  void SetUp() override {
    NetworkTest::SetUp();
    // The chunk queue is static and no connection is there to create it, so each test installs a
    // fresh one after the base set-up.
    Worker::incomingByteArrayStream = std::make_unique<SecureTcpClient::ConcurrentQueue<Bytes>>();
  }
  void feed(std::initializer_list<Bytes> chunks) {
    for (const Bytes& c : chunks) Worker::incomingByteArrayStream->Enqueue(c);
  }
  // Reads frames the way the worker's passes do, as long as chunks are waiting.
  std::vector<std::string> readAll() {
    while (Worker::incomingByteArrayStream->Count() > 0) worker.ReadFrame();
    // Texts are taken from the receive queue and not from ReadFrame's result, so a text read by an
    // earlier direct call comes first in the list.
    std::vector<std::string> texts;
    while (auto message = Worker::ReceiveDeQueue()) texts.push_back(message->text);
    return texts;
  }
};

TEST_F(ReadFrame, TwoFramesInOneChunkLeaveTheSecondAtTheFront) {
  Bytes second = wire::serverFrame("second");
  feed({join({wire::serverFrame("first"), second}), wire::serverFrame("third")});
  EXPECT_EQ(worker.ReadFrame(), "first");
  // The bytes behind the first frame go back to the head of the queue; placed behind "third" they
  // would break the order of the stream.
  EXPECT_EQ(Worker::incomingByteArrayStream->CopyToArray(), (std::vector<Bytes>{second, wire::serverFrame("third")}));
  EXPECT_EQ(readAll(), (std::vector<std::string>{"first", "second", "third"}));
  EXPECT_EQ(log.count(kShortPiece), 0u);
}

TEST_F(ReadFrame, ManyFramesInOneChunkGoBackOneChunkEach) {
  std::vector<Bytes> frames;
  std::vector<std::string> texts;
  for (int i = 0; i < 50; ++i) {
    texts.push_back("PING " + std::to_string(i));
    frames.push_back(wire::serverFrame(texts.back()));
  }
  const Bytes empty = wire::frame({});
  // Seven bytes are a whole prefix and three payload bytes, enough for the reader to know the
  // length without logging a short piece.
  Bytes tail = slice(frames[0], 0, 7);
  std::vector<Bytes> all = frames;
  all.insert(all.begin() + 10, empty);  // too short to stand alone: it goes with the next frame
  all.push_back(tail);
  Bytes chunk;
  for (const Bytes& b : all) chunk.insert(chunk.end(), b.begin(), b.end());
  feed({chunk});
  EXPECT_EQ(worker.ReadFrame(), texts[0]);
  std::vector<Bytes> back = Worker::incomingByteArrayStream->CopyToArray();
  // Frames 1 to 49 make 49 chunks, the empty frame travelling with frame 10, and the cut tail
  // makes the fiftieth.
  ASSERT_EQ(back.size(), 50u);
  EXPECT_EQ(back[0], frames[1]);
  EXPECT_EQ(back[9], join({empty, frames[10]}));
  EXPECT_EQ(back[48], frames[49]);
  EXPECT_EQ(back[49], tail);
  // The rest of the tail must be queued before readAll, which would otherwise wait for it.
  // Together they form frame 0 again, hence its text at the end of the expected list.
  feed({slice(frames[0], 7, frames[0].size())});
  std::vector<std::string> expected = texts;  // the first is already in the receive queue
  expected.push_back(texts[0]);
  EXPECT_EQ(readAll(), expected);
  EXPECT_EQ(log.count(kShortPiece), 0u);
}

TEST_F(ReadFrame, ChunkEdgesAnywhereYieldTheSameTexts) {
  const Bytes hello = wire::serverFrame("hello");
  const Bytes empty = wire::frame({});
  struct Case {
    const char* name;
    std::vector<Bytes> chunks;
    std::vector<std::string> texts;
    std::size_t shortPieceLines;
  } cases[] = {
      {"prefix split after 2 bytes", {slice(hello, 0, 2), slice(hello, 2, hello.size())}, {"hello"}, 1},
      {"prefix split after 4 bytes", {slice(hello, 0, 4), slice(hello, 4, hello.size())}, {"hello"}, 1},
      {"payload split", {slice(hello, 0, 9), slice(hello, 9, 12), slice(hello, 12, hello.size())}, {"hello"}, 0},
      {"empty frame then a frame in one chunk", {join({empty, hello})}, {"hello"}, 0},
      {"empty frame alone, then a frame", {empty, hello}, {"hello"}, 1},
      {"frame, then the next one's prefix with its tail",
       {join({hello, slice(hello, 0, 3)}), slice(hello, 3, hello.size())},
       {"hello", "hello"},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    for (const Bytes& chunk : c.chunks) Worker::incomingByteArrayStream->Enqueue(chunk);
    EXPECT_EQ(readAll(), c.texts);
    EXPECT_EQ(log.count(kShortPiece), c.shortPieceLines);
    EXPECT_EQ(Worker::incomingByteArrayStream->Count(), 0u);
  }
  // One byte at a time: the short-piece line once for each of the first four bytes.
  log.clear();
  for (std::uint8_t byte : hello) Worker::incomingByteArrayStream->Enqueue(Bytes{byte});
  EXPECT_EQ(readAll(), std::vector<std::string>{"hello"});
  EXPECT_EQ(log.count(kShortPiece), 4u);
}

TEST_F(ReadFrame, LengthAboveTheBufferSizeIsOnlyAWarning) {
  struct Case {
    // The threshold itself passes quietly and one byte more logs a single line, even though that
    // frame of 65541 bytes arrives in 66 chunks. The text is delivered in both cases.
    std::size_t payload;
    std::size_t alignmentLines;
  } cases[] = {{65536, 0}, {65537, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.payload);
    log.clear();
    auto [frame, text] = serverFrameWithPayloadSize(c.payload);
    ASSERT_EQ(wire::readBigEndian32(frame.data()), static_cast<std::int32_t>(c.payload));
    // In 1000-byte chunks, as a stream would bring it.
    for (std::size_t at = 0; at < frame.size(); at += 1000) {
      Worker::incomingByteArrayStream->Enqueue(slice(frame, at, std::min(frame.size(), at + 1000)));
    }
    EXPECT_EQ(readAll(), std::vector<std::string>{text});
    EXPECT_EQ(log.count(kAlignment), c.alignmentLines);
  }
}

TEST_F(ReadFrame, LongAndNonAsciiTextsArriveExactly) {
  const std::string longText = letters(100000);
  const std::string accented = "CHAT caf\xC3\xA9 \xC3\xA9t\xC3\xA9";
  feed({wire::serverFrame(longText), wire::serverFrame(accented)});
  EXPECT_EQ(readAll(), (std::vector<std::string>{longText, accented}));
  EXPECT_TRUE(log.contains(LogLevel::Info, "Got Packet: " + accented));
}

TEST_F(ReadFrame, AReceivedTextIsLoggedAsOneShortLine) {
  // A flood costs the log a line, and line feeds cannot forge lines of the client's own.
  const std::string flood = letters(900000);
  const std::string forged = "CHAT hi\n[error] Network Error:forged";
  feed({wire::serverFrame(flood), wire::serverFrame(forged)});
  EXPECT_EQ(readAll(), (std::vector<std::string>{flood, forged}));
  // The log keeps the first 512 bytes and states the remainder, 900000 - 512 = 899488. The queued
  // text stays whole.
  EXPECT_TRUE(log.contains(LogLevel::Info, "Got Packet: " + flood.substr(0, 512) + "... [899488 bytes left out]"));
  // The line feed is logged as a backslash and an n, so the message stays on one line.
  EXPECT_TRUE(log.contains(LogLevel::Info, "Got Packet: CHAT hi\\n[error] Network Error:forged"));
  for (const LogLine& line : log.lines()) EXPECT_EQ(line.text.find('\n'), std::string::npos) << line.text;
}

TEST_F(ReadFrame, UndecodablePayloadsAreDroppedAndTheStreamStaysAligned) {
  // The same setting also limits the inflated size: the bomb's length prefix is well below it, but
  // its 2 MiB of content are not.
  Settings::current().maxFrameLength = 1u << 20;
  Bytes bomb = wire::frame(wire::gzip(Bytes(2u << 20, 'x')));  // small on the wire, 2 MiB inflated
  Bytes broken = wire::frame(wire::asBytes("definitely not gzip"));
  Bytes truncated = wire::serverFrame("cut short");
  // Dropping the old prefix and the last five payload bytes cuts into the gzip trailer. Framing
  // the rest anew gives a correct length, so only the decoding fails.
  truncated = wire::frame(slice(truncated, 4, truncated.size() - 5));
  feed({join({broken, wire::serverFrame("one")}), bomb, truncated, wire::serverFrame("two")});
  EXPECT_EQ(readAll(), (std::vector<std::string>{"one", "two"}));
  std::size_t dropped = 0;
  for (const LogLine& line : log.lines()) {
    if (line.level == LogLevel::Error && line.text.starts_with("Dropped a frame that does not decode: ")) ++dropped;
  }
  EXPECT_EQ(dropped, 3u);
  // The lengths were sound, so the reader knew where each next frame began and the connection can
  // go on.
  EXPECT_FALSE(Worker::shutDown);
}

TEST_F(ReadFrame, ImpossibleLengthsCloseTheConnection) {
  Settings::current().maxFrameLength = 1000;
  struct Case {
    const char* name;
    // The fifth byte matters: with four bytes or fewer the reader would log a short piece and wait
    // for more instead of judging the length. 00 00 03 E9 is 1001, one above the cap.
    Bytes prefix;
  } cases[] = {
      {"negative", {0x80, 0x00, 0x00, 0x01, 0x00}},
      {"minus one", {0xFF, 0xFF, 0xFF, 0xFF, 0x00}},
      {"above the cap", {0x00, 0x00, 0x03, 0xE9, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Worker::shutDown = false;
    log.clear();
    feed({c.prefix});
    EXPECT_EQ(worker.ReadFrame(), std::nullopt);
    EXPECT_TRUE(Worker::shutDown);
    EXPECT_TRUE(log.containsPrefix("Frame length "));
    EXPECT_EQ(log.lines().at(0).level, LogLevel::Error);
    Worker::incomingByteArrayStream->Clear();
  }
  // Exactly at the cap is a frame to collect.
  Worker::shutDown = false;
  feed({serverFrameWithPayloadSize(1000).first});
  EXPECT_EQ(readAll().size(), 1u);
  EXPECT_FALSE(Worker::shutDown);
}

TEST_F(ReadFrame, WaitsForTheRestOfAFrameUntilItArrivesOrShutdown) {
  Bytes frame = wire::serverFrame("patience");
  // Six bytes hold the prefix and two payload bytes, so the reader knows what is missing and waits
  // for it.
  feed({slice(frame, 0, 6)});
  // The rest arrives from another thread while the reader waits for it.
  std::thread late([&] {
    // The chunk goes in before the notify; the other way round, the reader could wake to an empty
    // queue and then sleep on with no further signal.
    Worker::incomingByteArrayStream->Enqueue(slice(frame, 6, frame.size()));
    Worker::wakeup.notify();
  });
  EXPECT_EQ(worker.ReadFrame(), "patience");
  late.join();
  EXPECT_EQ(Worker::ReceiveDeQueue(), "patience");

  // A frame whose rest never comes is dropped when the worker is told to stop.
  feed({slice(frame, 0, 6)});
  // ForceClose may run before or during the read. Either way the read ends without a text, and the
  // partial frame never reaches the receive queue.
  std::thread closer([&] { worker.ForceClose(); });
  EXPECT_EQ(worker.ReadFrame(), std::nullopt);
  closer.join();
  EXPECT_TRUE(Worker::shutDown);
  EXPECT_TRUE(NetworkInterface::isToast);
  EXPECT_FALSE(Worker::ReceiveDeQueuePossible());
}

TEST(WriteFrame, CarriesTheBase64OfTheUtf8TextInGzipAfterABigEndianLength) {
  for (const std::string text : {"LOGIN bob 0123", "caf\xC3\xA9", "PONG PING", "x"}) {
    Bytes frame = Worker::WriteFrame(text);
    ASSERT_GT(frame.size(), 4u);
    EXPECT_EQ(wire::readBigEndian32(frame.data()), static_cast<std::int32_t>(frame.size() - 4));
    std::span payload = std::span(frame).subspan(4);
    EXPECT_EQ(payload[0], 0x1F);
    EXPECT_EQ(payload[1], 0x8B);
    Bytes inflated = wire::gunzip(payload);
    // The content is compared at the base64 stage as well, since a round trip alone would not show
    // which encoding went over the wire.
    EXPECT_EQ(std::string(inflated.begin(), inflated.end()), wire::base64Encode(wire::asBytes(text)));
    EXPECT_EQ(wire::clientPayloadText(payload), text);
  }
}

TEST(WriteFrame, APayloadOf300BytesHasThePrefix0000012C) {
  EXPECT_EQ(Worker::INT2LE(300), (std::array<std::uint8_t, 4>{0x2C, 0x01, 0x00, 0x00}));
  EXPECT_EQ(Worker::INT2LE(-2), (std::array<std::uint8_t, 4>{0xFE, 0xFF, 0xFF, 0xFF}));
  // Random letters compress by little, so some length gives a payload of exactly 300 bytes.
  for (unsigned seed = 1; seed < 50; ++seed) {
    for (std::size_t n = 150; n < 450; ++n) {
      Bytes frame = Worker::WriteFrame(letters(n, seed));
      if (frame.size() - 4 != 300) continue;
      EXPECT_EQ(slice(frame, 0, 4), (Bytes{0x00, 0x00, 0x01, 0x2C}));
      return;
    }
  }
  FAIL() << "no text gave a 300-byte payload";
}

TEST(WriteFrame, ZipFeedsTheCompressorIn32KiBBlocks) {
  // Keeps the size of each write next to the bytes, so the block boundaries can be checked as well
  // as the content.
  struct Recorder final : wire::ByteSink {
    std::vector<std::size_t> writes;
    Bytes all;
    void write(std::span<const std::uint8_t> bytes) override {
      writes.push_back(bytes.size());
      all.insert(all.end(), bytes.begin(), bytes.end());
    }
  };
  const std::string text = letters(100000);
  wire::MemorySource source(wire::asBytes(text));
  Recorder sink;
  Worker::CopyStream(source, sink);
  // Three full blocks make 98304 bytes, which leaves 1696 for the last; no empty write follows.
  EXPECT_EQ(sink.writes, (std::vector<std::size_t>{32768, 32768, 32768, 1696}));
  EXPECT_EQ(std::string(sink.all.begin(), sink.all.end()), text);

  Bytes zipped = Worker::Zip(text);
  Bytes unzipped = wire::gunzip(zipped);
  // Zip compresses the text as it is; the base64 step belongs to WriteFrame.
  EXPECT_EQ(std::string(unzipped.begin(), unzipped.end()), text);
  // An empty text still gives a complete gzip stream, which gunzip accepts, unlike an input of no
  // bytes.
  EXPECT_EQ(wire::gunzip(Worker::Zip("")).size(), 0u);
}

}  // namespace
}  // namespace meridian::testing
