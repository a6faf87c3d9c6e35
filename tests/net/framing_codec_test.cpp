#include "wire/framing.h"

#include <gtest/gtest.h>
#include <zlib.h>

namespace meridian::wire {
namespace {

std::string str(const Bytes& b) { return std::string(b.begin(), b.end()); }

TEST(FrameCodec, GzipRoundTripsAndCarriesTheGzipHeader) {
  std::string text(100000, 'q');
  Bytes z = gzip(asBytes(text));
  // A gzip header takes 10 bytes and the trailer 8, so no complete stream is shorter than 18.
  ASSERT_GE(z.size(), 18u);
  EXPECT_EQ(z[0], 0x1F);
  EXPECT_EQ(z[1], 0x8B);
  EXPECT_EQ(str(gunzip(z)), text);
  EXPECT_EQ(str(gunzip(gzip(asBytes("")))), "");
}

TEST(FrameCodec, GunzipRefusesBrokenOrOversizeStreams) {
  Bytes z = gzip(asBytes(std::string(5000, 'a')));
  EXPECT_THROW(gunzip({}), FrameError);
  EXPECT_THROW(gunzip(asBytes("not gzip at all")), FrameError);
  EXPECT_THROW(gunzip(std::span(z).first(z.size() - 3)), FrameError);  // trailer cut
  Bytes corrupt = z;
  // The CRC fills the first half of the 8-byte trailer, size - 8 to size - 5, so this damages the
  // checksum and leaves the length claim intact.
  corrupt[corrupt.size() - 6] ^= 0xFF;  // CRC-32
  EXPECT_THROW(gunzip(corrupt), FrameError);
  // A stream that inflates past the cap is refused, and exactly the cap passes.
  EXPECT_THROW(gunzip(z, 4999), FrameError);
  EXPECT_EQ(gunzip(z, 5000).size(), 5000u);
  Bytes bomb = gzip(Bytes(10u << 20, 0));
  EXPECT_LT(bomb.size(), 20000u);
  EXPECT_THROW(gunzip(bomb, 1u << 20), FrameError);
}

// Short contents take another inflater than long ones: each must refuse the same faults.
TEST(FrameCodec, ShortAndLongContentsAreHeldToTheSameChecks) {
  for (std::size_t size : {0u, 1u, 200u, 511u, 512u, 5000u}) {
    std::string text(size, 'm');
    for (std::size_t i = 0; i < size; i += 7) text[i] = static_cast<char>('a' + i % 26);
    const Bytes z = gzip(asBytes(text), kWireDeflateLevel);
    EXPECT_EQ(str(gunzip(z)), text) << size;
    EXPECT_EQ(serverPayloadText(z), text) << size;
    EXPECT_EQ(gunzip(z, size).size(), size) << "exactly the cap, " << size;
    if (size > 0) {
      EXPECT_THROW(gunzip(z, size - 1), FrameError) << size;
    }
    auto changed = [&](std::size_t at, std::uint8_t to) {
      Bytes b = z;
      b[b.size() - at] = to;
      return b;
    };
    const struct {
      const char* what;
      Bytes payload;
    } broken[] = {
        {"CRC-32", changed(8, static_cast<std::uint8_t>(z[z.size() - 8] ^ 0x01))},
        {"claims one more", changed(4, static_cast<std::uint8_t>(z[z.size() - 4] + 1))},
        {"claims one less", changed(4, static_cast<std::uint8_t>(z[z.size() - 4] - 1))},
        {"deflate data cut",
         [&] {
           Bytes b(z.begin(), z.begin() + static_cast<std::ptrdiff_t>(10 + (z.size() - 18) / 2));
           b.insert(b.end(), z.end() - 8, z.end());
           return b;
         }()},
        {"garbage after the member",
         [&] {
           Bytes b = z;
           b.insert(b.end(), 20, 0x42);
           return b;
         }()},
    };
    for (const auto& b : broken) EXPECT_THROW(gunzip(b.payload), FrameError) << b.what << ", " << size;
  }
  // Several short members are read one after the other.
  Bytes joined;
  for (const char* part : {"PING", "", "PONG"}) {
    Bytes member = gzip(asBytes(part), kWireDeflateLevel);
    joined.insert(joined.end(), member.begin(), member.end());
  }
  EXPECT_EQ(str(gunzip(joined)), "PINGPONG");
  EXPECT_THROW(gunzip(joined, 7), FrameError);
}

// Headers with every optional field (RFC 1952), and broken ones, read alike whichever
// inflater the content's size picks.
TEST(FrameCodec, OptionalHeaderFieldsAreSkippedAndBrokenHeadersRefused) {
  for (std::size_t size : {200u, 5000u}) {
    std::string text(size, 'h');
    for (std::size_t i = 0; i < size; i += 5) text[i] = static_cast<char>('0' + i % 10);
    const Bytes z = gzip(asBytes(text), kWireDeflateLevel);
    ASSERT_EQ(z[3], 0) << "a plain header to rewrite";
    // z's header with `flags` and `fields` after its fixed ten bytes, then the rest of z.
    auto rewritten = [&](std::uint8_t flags, const Bytes& fields, std::uint8_t method = 8) {
      Bytes b(z.begin(), z.begin() + 10);
      b[2] = method;
      b[3] = flags;
      b.insert(b.end(), fields.begin(), fields.end());
      b.insert(b.end(), z.begin() + 10, z.end());
      return b;
    };
    const Bytes extra{3, 0, 'a', 'b', 'c'}, name{'n', '.', 't', 'x', 't', 0}, comment{'c', 0};
    Bytes all = extra;
    all.insert(all.end(), name.begin(), name.end());
    all.insert(all.end(), comment.begin(), comment.end());
    const Bytes withCrc = [&] {
      Bytes header = rewritten(4 | 8 | 16 | 2, all);
      header.resize(10 + all.size());
      const auto crc = static_cast<std::uint16_t>(crc32(0, header.data(), static_cast<uInt>(header.size())));
      Bytes fields = all;
      fields.push_back(static_cast<std::uint8_t>(crc));
      fields.push_back(static_cast<std::uint8_t>(crc >> 8));
      return rewritten(4 | 8 | 16 | 2, fields);
    }();
    for (const Bytes& good : {rewritten(1, {}), rewritten(4, extra), rewritten(8, name), rewritten(16, comment),
                              rewritten(4 | 8 | 16, all), withCrc}) {
      EXPECT_EQ(str(gunzip(good)), text) << size;
    }
    const struct {
      const char* what;
      Bytes payload;
    } broken[] = {
        {"reserved flag", rewritten(0x20, {})},
        {"not deflate", rewritten(0, {}, 7)},
        {"extra field longer than the payload", rewritten(4, {0xFF, 0xFF, 1})},
        {"name without its end",
         [&] {
           Bytes b(z.begin(), z.begin() + 10);
           b[3] = 8;
           b.insert(b.end(), 40, 'n');
           return b;
         }()},
    };
    for (const auto& b : broken) EXPECT_THROW(gunzip(b.payload), FrameError) << b.what << ", " << size;
  }
}

TEST(FrameCodec, AStreamClaimingMoreThanTheCapIsRefusedUnread) {
  // Garbage behind a trailer that claims 2 MiB: refused for its claim, not its content.
  Bytes claim(100, 0x55);
  const std::uint32_t size = 2u << 20;
  for (int k = 0; k < 4; ++k)
    claim[claim.size() - 4 + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(size >> (8 * k));
  try {
    gunzip(claim, 1u << 20);
    ADD_FAILURE() << "no error";
  } catch (const FrameError& e) {
    EXPECT_NE(std::string(e.what()).find("claims 2097152 bytes"), std::string::npos) << e.what();
  }
  EXPECT_EQ(claimedSize(gzip(Bytes(5000, 1))), 5000u);
  EXPECT_EQ(claimedSize(Bytes(17, 0)), std::nullopt);
}

TEST(FrameCodec, GunzipJoinsConcatenatedMembersWithinTheCap) {
  Bytes a = gzip(asBytes("abc")), b = gzip(asBytes("def"));
  a.insert(a.end(), b.begin(), b.end());
  EXPECT_EQ(str(gunzip(a)), "abcdef");
  // The first member larger than the last one's claim, and members that add up past the cap.
  Bytes big = gzip(Bytes(70000, 'x')), small = gzip(asBytes("yz"));
  Bytes joined = big;
  joined.insert(joined.end(), small.begin(), small.end());
  // The final trailer claims only 2 bytes, so a claim read from the end of the stream is no upper
  // bound on the output. The cap applies to the sum, 70000 + 2.
  EXPECT_EQ(gunzip(joined).size(), 70002u);
  EXPECT_EQ(gunzip(joined, 70002).size(), 70002u);
  EXPECT_THROW(gunzip(joined, 70001), FrameError);
  // A claim smaller than the content is a broken stream.
  Bytes liar = big;
  // 70000 is 0x00011170, stored as 70 11 01 00. Clearing the second of these bytes turns the claim
  // into 0x00010070, which is 65648.
  liar[liar.size() - 3] = 0;
  EXPECT_THROW(gunzip(liar), FrameError);
}

TEST(FrameCodec, Base64StandardAlphabetWithPadding) {
  struct Case {
    const char* plain;
    const char* encoded;
  } cases[] = {{"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
               {"foo", "Zm9v"}, {"\xff\xfe", "//4="}, {"PONG PING", "UE9ORyBQSU5H"}};
  for (const Case& c : cases) {
    EXPECT_EQ(base64Encode(asBytes(c.plain)), c.encoded);
    EXPECT_EQ(str(base64Decode(c.encoded)), c.plain);
  }
  for (const char* bad :
       {"Zg=", "Z===", "Zm9v\n", "Zm 9", "Zg==Zg==", "=Zm8", "Zm=9", "Zm9v====", "Zm9\x80", "Zm9v\xffZm9v"}) {
    EXPECT_THROW(base64Decode(bad), FrameError) << bad;
  }
  // Every byte value, and every length of tail.
  Bytes all(256);
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::uint8_t>(i);
  for (std::size_t n = 0; n <= all.size(); ++n) {
    std::span<const std::uint8_t> part = std::span(all).first(n);
    ASSERT_EQ(base64Decode(base64Encode(part)), Bytes(part.begin(), part.end())) << n;
  }
}

TEST(FrameCodec, InvalidUtf8BecomesReplacementCharacters) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"\xC3", "\xEF\xBF\xBD"},                                  // cut short
      {"\xE2\x82", "\xEF\xBF\xBD"},                              // one replacement for the valid prefix
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
  };
  for (const Case& c : cases) EXPECT_EQ(decodeUtf8(asBytes(c.in)), c.out);
}

// The reader learns on the way whether a text is all ASCII and then skips the UTF-8
// check, and the check itself skips ASCII a block at a time: a byte above 0x7F must be
// found wherever it lies, in a block, between blocks or in the tail after the last.
TEST(FrameCodec, ATextIsCheckedWhereverItsFirstByteAboveAsciiLies) {
  for (std::size_t size : {150u, 600u, 5000u}) {
    const std::string ascii(size, 'k');
    EXPECT_EQ(serverPayloadText(gzip(asBytes(ascii))), ascii);
    for (std::size_t at : {std::size_t{0}, std::size_t{63}, std::size_t{64}, std::size_t{100}, std::size_t{255},
                           std::size_t{256}, std::size_t{319}, size - 17, size - 9, size - 3, size - 1}) {
      if (at >= size) continue;
      std::string invalid = ascii, accented = ascii;
      invalid[at] = '\xFF';
      std::string replaced = ascii;
      replaced.replace(at, 1, "\xEF\xBF\xBD");
      EXPECT_FALSE(isValidUtf8(asBytes(invalid))) << size << " at " << at;
      EXPECT_EQ(serverPayloadText(gzip(asBytes(invalid))), replaced) << size << " at " << at;
      if (at + 1 < size) {
        accented.replace(at, 2, "\xC3\xA9");
        EXPECT_TRUE(isValidUtf8(asBytes(accented))) << size << " at " << at;
        EXPECT_EQ(serverPayloadText(gzip(asBytes(accented))), accented) << size << " at " << at;
      }
    }
  }
}

TEST(FrameCodec, LengthPrefixIsBigEndian) {
  Bytes f = frame(Bytes(300, 7));
  ASSERT_EQ(f.size(), 304u);
  EXPECT_EQ((Bytes{f[0], f[1], f[2], f[3]}), (Bytes{0x00, 0x00, 0x01, 0x2C}));
  std::uint8_t b[4];
  // -2 is FF FF FF FE on the wire, so the sign has to survive the trip through unsigned bytes.
  writeBigEndian32(-2, b);
  EXPECT_EQ(readBigEndian32(b), -2);
  EXPECT_EQ(b[0], 0xFF);
}

TEST(FrameCodec, ClientAndServerDirectionsDiffer) {
  const std::string text = "LOGIN b\xC3\xA9 x";
  Bytes client = clientFrame(text);
  std::span payload = std::span(client).subspan(kPrefixSize);
  EXPECT_EQ(str(gunzip(payload)), base64Encode(asBytes(text)));
  EXPECT_EQ(clientPayloadText(payload), text);
  Bytes server = serverFrame(text);
  EXPECT_EQ(serverPayloadText(std::span(server).subspan(kPrefixSize)), text);
  // The inflated server text holds spaces and non-ASCII bytes, which base64 decoding refuses.
  EXPECT_THROW(clientPayloadText(std::span(server).subspan(kPrefixSize)), FrameError);
  // The bytes as sent, invalid UTF-8 kept, for a reader that refuses rather than replaces.
  Bytes invalid = clientFrame("CHARCREATENEW \nBo\xFF");
  EXPECT_EQ(clientPayloadBytes(std::span(invalid).subspan(kPrefixSize)), "CHARCREATENEW \nBo\xFF");
  EXPECT_EQ(clientPayloadText(std::span(invalid).subspan(kPrefixSize)), "CHARCREATENEW \nBo\xEF\xBF\xBD");
  EXPECT_FALSE(isValidUtf8(asBytes("Bo\xFF")));
  EXPECT_TRUE(isValidUtf8(asBytes("caf\xC3\xA9")));
}

// Send queues count a frame by its size, so it must take no more memory than that:
// compressing needs room for the bound, which for a well-compressing text such as a
// terrain chunk's is tens of times the stream.
TEST(FrameCodec, AFrameTakesNoMoreMemoryThanItsSize) {
  std::string chunk = "TERRAINCHUNKDATA\n1\nTERRAINDATASTARTS";
  for (int i = 0; chunk.size() < 46000; ++i) chunk += static_cast<char>(40 + (i / 151) % 7);
  struct Case {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"server frame", serverFrame(chunk)},
      {"client frame", clientFrame(chunk)},
      {"gzip", gzip(asBytes(chunk))},
      {"gzip after a prefix", gzip(asBytes(chunk), 1, 4)},
      {"short server frame", serverFrame("PING")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.bytes.capacity(), c.bytes.size()) << c.what;
  }
  EXPECT_LT(cases[0].bytes.size(), chunk.size() / 20) << "the fixture compresses as a chunk does";
  EXPECT_EQ(serverPayloadText(std::span(cases[0].bytes).subspan(kPrefixSize)), chunk);
  EXPECT_EQ(gunzip(std::span(cases[3].bytes).subspan(4)), Bytes(chunk.begin(), chunk.end()));
}

TEST(FrameAssembler, ReassemblesFramesFromArbitraryPieces) {
  Bytes stream = serverFrame("first");
  Bytes empty = frame({});
  Bytes second = serverFrame("second");
  stream.insert(stream.end(), empty.begin(), empty.end());
  stream.insert(stream.end(), second.begin(), second.end());
  FrameAssembler assembler;
  std::vector<std::string> texts;
  for (std::uint8_t byte : stream) {  // one byte at a time: the worst split
    assembler.append(std::span(&byte, 1));
    while (auto payload = assembler.next()) texts.push_back(payload->empty() ? "<empty>" : serverPayloadText(*payload));
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"first", "<empty>", "second"}));
  EXPECT_EQ(assembler.buffered(), 0u);
}

TEST(FrameAssembler, GivesBackTheRoomOfALargeFrameOnceShortOnesFollow) {
  FrameAssembler assembler(2u << 20);
  Bytes large = frame(Bytes(1u << 20, 'x'));
  assembler.append(large);
  ASSERT_EQ(assembler.next()->size(), 1u << 20);
  // Short frames, each split so that part of one is always waiting.
  Bytes shortOne = serverFrame("PLAYERSHORT 1");
  for (int i = 0; i < 20; ++i) {
    assembler.append(std::span(shortOne).first(5));
    while (assembler.next()) {
    }
    assembler.append(std::span(shortOne).subspan(5));
  }
  EXPECT_LE(assembler.held(), FrameAssembler::kKeptRoom);
  EXPECT_EQ(serverPayloadText(*assembler.next()), "PLAYERSHORT 1");
  EXPECT_EQ(assembler.next(), std::nullopt);
}

TEST(FrameAssembler, RefusesNegativeAndOversizeLengths) {
  FrameAssembler negative;
  // 0x80000001 reads as a negative signed length. The error comes from next, not from append.
  negative.append(Bytes{0x80, 0, 0, 1});
  EXPECT_THROW(negative.next(), FrameError);
  FrameAssembler oversize(1000);
  Bytes prefix(4);
  writeBigEndian32(1001, prefix.data());
  // Only the prefix is present: a length over the cap is refused before any payload arrives.
  oversize.append(prefix);
  EXPECT_THROW(oversize.next(), FrameError);
  FrameAssembler atCap(1000);
  writeBigEndian32(1000, prefix.data());
  atCap.append(prefix);
  EXPECT_EQ(atCap.next(), std::nullopt);  // waits for the bytes
}

}  // namespace
}  // namespace meridian::wire
