// The quick deflater's frames read back by zlib (what any gzip reader must take) and
// by the server's reading of a client frame: every padding, matches of every kind,
// the window's edge, the table carried from frame to frame and across its wrap.

#include "wire/quick_deflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <limits>
#include <random>
#include <string>
#include <vector>

#include "wire/framing.h"

namespace meridian::wire {
namespace {

// The whole content of a payload by zlib, which must take it as one gzip member
// with nothing after it; "<refused>" otherwise.
std::string zlibContent(std::span<const std::uint8_t> payload) {
  z_stream z{};
  if (inflateInit2(&z, 15 + 16) != Z_OK) return "<no zlib>";
  std::string out;
  std::array<char, 16384> piece;
  z.next_in = const_cast<Bytef*>(payload.data());
  z.avail_in = static_cast<uInt>(payload.size());
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(piece.data());
    z.avail_out = piece.size();
    rc = inflate(&z, Z_NO_FLUSH);
    out.append(piece.data(), piece.size() - z.avail_out);
  }
  const bool whole = rc == Z_STREAM_END && z.avail_in == 0;
  inflateEnd(&z);
  return whole ? out : "<refused>";
}

std::string randomBytes(std::mt19937& random, std::size_t size, unsigned alphabet = 256) {
  std::string s(size, '\0');
  for (char& c : s) c = static_cast<char>(random() % alphabet);
  return s;
}

// Checks one frame of `text` from `deflater`; returns its payload's size.
std::size_t checkFrame(QuickDeflater& deflater, const std::string& text) {
  const Bytes frame = deflater.base64Frame(text);
  EXPECT_GE(frame.size(), kPrefixSize);
  EXPECT_EQ(static_cast<std::size_t>(readBigEndian32(frame.data())), frame.size() - kPrefixSize);
  EXPECT_EQ(frame.capacity(), frame.size());
  const auto payload = std::span(frame).subspan(kPrefixSize);
  EXPECT_EQ(zlibContent(payload), base64Encode(asBytes(text)));
  EXPECT_EQ(clientPayloadBytes(payload), text);
  return payload.size();
}

TEST(QuickDeflater, ClientFramesReadBackThroughZlibAndTheServersReader) {
  std::mt19937 random(5);
  std::string run = randomBytes(random, 24576);  // 32768 letters: the window
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"empty", ""},
      {"one byte (two letters, two pads)", "P"},
      {"two bytes (one pad)", "PO"},
      {"three bytes (no pad)", "PON"},
      {"a ping's answer", "PONG PING"},
      {"a position report", "LOCATION 47.376887 8.541694 408.2 271.5 15 3.25 0.0667 12 -16744448 False"},
      {"not ASCII", "CHARCREATENEW \n\xC3\x89owyn \xE2\x9A\x94 \xF0\x9F\x90\xBA"},
      {"invalid UTF-8, carried as it is", "CHARCREATENEW \nBo\xFF\xFE\x80"},
      {"one byte repeated (matches at one group)", std::string(1000, 'x')},
      {"a long repeat (matches longer than deflate's longest)", std::string(200000, 'q')},
      {"a repeat of seven (the letters repeat every 28)",
       [] {
         std::string s;
         while (s.size() < 3000) s += "MONSTER";
         return s;
       }()},
      {"a repeat of sixteen bytes (one match of 43 000 letters, in deflate's longest and a short rest)",
       [] {
         std::string unit(15, '\x8B');
         unit += '\x6B';
         std::string s;
         for (int i = 0; i < 2048; ++i) s += unit;
         return s;
       }()},
      {"random bytes (no matches)", randomBytes(random, 5000)},
      {"four letters (matches of every length)", randomBytes(random, 20000, 4)},
      {"a repeat at the window's edge", run + run.substr(0, 600)},
      {"a repeat one group past the window", run + "abc" + run.substr(0, 600)},
      {"every byte",
       [] {
         std::string s;
         for (int b = 0; b < 256; ++b) s += static_cast<char>(b);
         return s + s;
       }()},
      {"more than 64 KiB of messages",
       [&] {
         std::string s;
         while (s.size() < 100000) {
           s += "MONSTERLONG\n" + std::to_string(random() % 900000) + "\n47." + std::to_string(random() % 1000000) +
                "\nGrey Wolf\nTrue\n";
         }
         return s;
       }()},
  };
  QuickDeflater deflater;
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    checkFrame(deflater, text);
    for (std::size_t cut = 1; cut <= 2 && cut <= text.size(); ++cut) checkFrame(deflater, text.substr(cut));
  }
}

TEST(QuickDeflater, MatchesOfEveryLengthAndPhase) {
  // A random run, then its tail again from every starting byte: the match starts at
  // each of a group's letters and ends at each. Random bytes in front make the text
  // long enough to be searched for matches.
  std::mt19937 random(9);
  QuickDeflater deflater;
  for (std::size_t length = 1; length <= 40; ++length) {
    for (std::size_t shift = 0; shift < 3; ++shift) {
      const std::string run = randomBytes(random, 30 + length);
      const std::string text =
          randomBytes(random, 1000 + shift) + run + randomBytes(random, 7) + run.substr(shift) + randomBytes(random, 5);
      const Bytes frame = deflater.base64Frame(text);
      ASSERT_EQ(zlibContent(std::span(frame).subspan(kPrefixSize)), base64Encode(asBytes(text)))
          << length << " " << shift;
    }
  }
}

TEST(QuickDeflater, TheTableOfEarlierFramesIsNeverFollowedAcrossTheWrap) {
  // Frames of a few letters' alphabet share many keys with the frames before; the
  // positions wrap within the first frames.
  std::mt19937 random(3);
  for (std::uint32_t first : {1u, std::numeric_limits<std::uint32_t>::max() - 700}) {
    QuickDeflater deflater(first);
    for (int i = 0; i < 40; ++i) {
      const std::string text = randomBytes(random, random() % 1500, 3);
      SCOPED_TRACE(::testing::Message() << "frame " << i << " from " << first);
      checkFrame(deflater, text);
      const Bytes server = deflater.textFrame(text);
      EXPECT_EQ(serverPayloadBytes(std::span(server).subspan(kPrefixSize)), text);
    }
  }
}

TEST(QuickDeflater, AMessageComesOutShorterThanItsBase64) {
  // The letters' code takes under eight bits a letter (gzip's own 18 bytes
  // included, at the common size), and repeats are found.
  QuickDeflater deflater;
  const std::string report = "LOCATION 47.376887 8.541694 408.2 271.5 15 3.25 0.0667 12 -16744448 False";
  const std::string common = report + "\nPLAYERDOATTACK 2000000000123 True 0 False True \n" +
                             "LOCATION 47.376912 8.541752 408.4 268.25 14.9925 2.75 0.066734 14 -16744448 False";
  std::string reports;
  for (int i = 0; i < 60; ++i) reports += report + "\n";
  EXPECT_LT(checkFrame(deflater, common), base64Size(common.size()));
  EXPECT_LT(checkFrame(deflater, reports), base64Size(reports.size()) / 5);
  // Text the code was not made for still takes less than its base64.
  std::mt19937 random(1);
  std::string prose = randomBytes(random, 3000, 26);
  for (char& c : prose) c = static_cast<char>('a' + c);
  EXPECT_LT(checkFrame(deflater, prose), base64Size(prose.size()));
}

}  // namespace
}  // namespace meridian::wire
