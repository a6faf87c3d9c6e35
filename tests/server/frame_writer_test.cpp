// The server's quick frames of short texts, read back by the wire codec the client
// reads them with: every match length and distance, every byte, the table carried
// from frame to frame, and the long texts handed to the general codec.

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "server/protocol/frame_writer.h"
#include "server/protocol/messages.h"
#include "server/world/rng.h"
#include "server_test_support.h"
#include "wire/framing.h"

namespace meridian::server::protocol {
namespace {

// The text a frame carries, after checking its length prefix.
std::string readBack(const wire::Bytes& frame) {
  EXPECT_GE(frame.size(), wire::kPrefixSize);
  EXPECT_EQ(static_cast<std::size_t>(wire::readBigEndian32(frame.data())), frame.size() - wire::kPrefixSize);
  return wire::serverPayloadBytes(std::span(frame).subspan(wire::kPrefixSize));
}

std::string randomText(Rng& rng, std::size_t size, int alphabet) {
  std::string s(size, '\0');
  for (char& c : s) c = static_cast<char>(rng.below(static_cast<std::uint64_t>(alphabet)));
  return s;
}

TEST(FrameWriter, FramesReadBackAsTheirTexts) {
  Rng rng(7);
  std::string everyByte;
  for (int round = 0; round < 2; ++round) {
    for (int b = 0; b < 256; ++b) everyByte += static_cast<char>(b);
  }
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"empty", ""},
      {"shorter than a match", "abc"},
      {"one match's length", "abcd"},
      {"a report", monsterLong(testing::sampleMonster())},
      {"a player's report", playerShort({})},
      {"one byte repeated (matches at distance 1, many of the longest)", std::string(1000, 'x')},
      {"every byte, twice (the nine-bit literals)", everyByte},
      {"random bytes (few matches)", randomText(rng, 3000, 256)},
      {"four letters (many matches of every length)", randomText(rng, 4000, 4)},
      {"the longest short text", randomText(rng, FrameWriter::kShortText, 16)},
      {"one byte longer, by the wire codec", randomText(rng, FrameWriter::kShortText + 1, 16)},
  };
  FrameWriter writer;
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(readBack(writer.frame(text)), text);
  }
}

TEST(FrameWriter, EveryMatchLengthAndMatchesFarBack) {
  // A random run, then its first `length` bytes again `distance` bytes later.
  Rng rng(11);
  FrameWriter writer;
  for (std::size_t length = 4; length <= 300; ++length) {
    const std::string run = randomText(rng, length, 256);
    const std::string text = run + run + "!";
    ASSERT_EQ(readBack(writer.frame(text)), text) << "length " << length;
  }
  for (std::size_t distance : {256u, 257u, 385u, 1024u, 1025u, 2049u, 4000u}) {
    std::string text = randomText(rng, distance, 256);
    text += text.substr(0, 40);
    ASSERT_EQ(readBack(writer.frame(text)), text) << "distance " << distance;
  }
}

TEST(FrameWriter, TheTableOfEarlierFramesIsNeverFollowed) {
  // Frames one after another share the table; a writer whose positions wrap at once
  // starts it afresh. Each frame must hold only its own text.
  Rng rng(3);
  for (std::uint32_t first : {1u, std::numeric_limits<std::uint32_t>::max() - 500}) {
    FrameWriter writer(first);
    for (int i = 0; i < 40; ++i) {
      const std::string text = randomText(rng, rng.below(600), 3);
      ASSERT_EQ(readBack(writer.frame(text)), text) << "frame " << i << " from " << first;
    }
  }
}

TEST(FrameWriter, AReportComesOutShorterThanItsText) {
  // Literals alone would take more than a byte each: the matches must be found.
  const std::string report = monsterLong(testing::sampleMonster());
  const wire::Bytes frame = serverFrame(report);
  EXPECT_EQ(readBack(frame), report);
  EXPECT_LT(frame.size(), report.size());
}

}  // namespace
}  // namespace meridian::server::protocol
