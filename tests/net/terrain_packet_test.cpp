// The route of a terrain chunk through the network worker: its frame's decompressed
// bytes travel with its text in the receive queue, where no other message carries
// any, and its log line stops before the binary heights.

#include <gtest/gtest.h>

#include "network_test.h"
#include "server/protocol/messages.h"
#include "wire/text.h"

namespace meridian::testing {
namespace {

class TerrainPacket : public NetworkTest {
 protected:
  // The server's chunk message: ASCII header, then 45602 bytes of heights, most of
  // them not UTF-8.
  static std::string chunk(std::int32_t id) {
    std::vector<std::int16_t> heights(151 * 151);
    for (std::size_t k = 0; k < heights.size(); ++k) heights[k] = static_cast<std::int16_t>(-300 + 7 * k);
    return server::protocol::terrainChunkData(id, 47.2500001, 8.5000001, heights);
  }
  static std::optional<Worker::ReceivedMessage> nextMessage() {
    if (!waitFor(Worker::progress, [] { return Worker::ReceiveDeQueuePossible(); })) return std::nullopt;
    return NetworkInterface::popIncomingMessage();
  }
};

TEST_F(TerrainPacket, AChunksBytesArriveOverTheWireWithItsTextAndNoOtherMessageCarriesAny) {
  serve();
  startWorker();
  auto peer = server->accept();
  ASSERT_TRUE(peer);
  const std::string raw = chunk(42);
  ASSERT_TRUE(peer->writeFrame("MONSTERDESPAWNED \n7"));
  ASSERT_TRUE(peer->writeFrame(raw));
  ASSERT_TRUE(peer->writeFrame("TERRAINCHUNKDATA is a keyword only at the start"));

  std::optional<Worker::ReceivedMessage> before = nextMessage();
  ASSERT_TRUE(before);
  EXPECT_EQ(before->text, "MONSTERDESPAWNED \n7");
  EXPECT_FALSE(before->packet);

  std::optional<Worker::ReceivedMessage> terrain = nextMessage();
  ASSERT_TRUE(terrain);
  ASSERT_TRUE(terrain->packet);
  EXPECT_EQ(*terrain->packet, std::vector<std::uint8_t>(raw.begin(), raw.end()));
  // The text is what the frame decodes to: the header as sent, the heights replaced.
  const std::size_t blockStart = raw.find("TERRAINDATASTARTS") + 17;
  EXPECT_EQ(terrain->text, wire::utf8Text(raw));
  EXPECT_EQ(terrain->text.substr(0, blockStart), raw.substr(0, blockStart));
  EXPECT_NE(terrain->text, raw);
  EXPECT_TRUE(
      log.contains(LogLevel::Info, "Got Packet: " + text::forLog(raw.substr(0, blockStart)) + " (45602 bytes)"));
  for (const LogLine& line : log.lines()) {
    EXPECT_TRUE(wire::isValidUtf8(wire::asBytes(line.text)));
    EXPECT_LT(line.text.size(), 200u);
  }

  // A text that starts with the keyword keeps its bytes, even one without heights.
  std::optional<Worker::ReceivedMessage> after = nextMessage();
  ASSERT_TRUE(after);
  EXPECT_TRUE(after->packet);
  EXPECT_EQ(Worker::waitingTextBytes, 0) << "the packet's bytes were counted and given back";
}

}  // namespace
}  // namespace meridian::testing
