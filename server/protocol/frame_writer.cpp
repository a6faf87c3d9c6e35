#include "server/protocol/frame_writer.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace meridian::server::protocol {
namespace {

// A code as it is written: its bits in the order they go out (deflate sends a
// Huffman code's top bit first, into the low end of the stream), and how many.
struct Code {
  std::uint32_t bits = 0;
  std::uint32_t length = 0;
};

constexpr std::uint32_t reversed(std::uint32_t value, std::uint32_t length) {
  std::uint32_t r = 0;
  for (std::uint32_t i = 0; i < length; ++i) r = r << 1 | (value >> i & 1);
  return r;
}

// The fixed literal/length code (RFC 1951, 3.2.6).
constexpr Code fixedCode(std::uint32_t symbol) {
  if (symbol < 144) return {reversed(0x30 + symbol, 8), 8};
  if (symbol < 256) return {reversed(0x190 + symbol - 144, 9), 9};
  if (symbol < 280) return {reversed(symbol - 256, 7), 7};
  return {reversed(0xC0 + symbol - 280, 8), 8};
}

constexpr std::array<std::uint32_t, 29> kLengthBase = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                       31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint32_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                        2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint32_t, 30> kDistanceBase = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                                         33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                                         1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::uint32_t kMinMatch = 4, kMaxMatch = 258, kWindow = 32768;

struct Tables {
  std::array<Code, 257> literals{};                // the bytes, and the end of the block
  std::array<Code, kMaxMatch + 1> lengths{};       // a match's length: its symbol and extra bits in one
  std::array<std::uint8_t, 512> distanceSymbol{};  // of distance - 1: below 256 directly, else >> 7 from 256
};

constexpr Tables makeTables() {
  Tables t;
  for (std::uint32_t s = 0; s < t.literals.size(); ++s) t.literals[s] = fixedCode(s);
  for (std::uint32_t length = 3; length <= kMaxMatch; ++length) {
    std::uint32_t s = 0;
    while (s + 1 < kLengthBase.size() && kLengthBase[s + 1] <= length) ++s;
    const Code c = fixedCode(257 + s);
    t.lengths[length] = {c.bits | (length - kLengthBase[s]) << c.length, c.length + kLengthExtra[s]};
  }
  for (std::uint32_t s = 0; s < kDistanceBase.size(); ++s) {
    const std::uint32_t end = s + 1 < kDistanceBase.size() ? kDistanceBase[s + 1] : kWindow + 1;
    for (std::uint32_t d = kDistanceBase[s]; d < end; ++d) {
      const std::uint32_t i = d - 1 < 256 ? d - 1 : 256 + ((d - 1) >> 7);
      t.distanceSymbol[i] = static_cast<std::uint8_t>(s);
    }
  }
  return t;
}
constexpr Tables kTables = makeTables();

// Distance codes are the five-bit numbers of their symbols, then extra bits.
Code distanceCode(std::uint32_t distance) {
  const std::uint32_t s = kTables.distanceSymbol[distance - 1 < 256 ? distance - 1 : 256 + ((distance - 1) >> 7)];
  const std::uint32_t extra = s < 4 ? 0 : s / 2 - 1;
  return {reversed(s, 5) | (distance - kDistanceBase[s]) << 5, 5 + extra};
}

constexpr std::size_t kTableBits = 12;

std::uint32_t load32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

std::uint32_t hashOf(const std::uint8_t* p) { return (load32(p) * 2654435761u) >> (32 - kTableBits); }

// Bits gathered in a word and stored four bytes at a time.
class BitWriter {
 public:
  explicit BitWriter(std::uint8_t* out) : out_(out) {}
  // length <= 31
  void put(std::uint32_t bits, std::uint32_t length) {
    word_ |= std::uint64_t{bits} << count_;
    count_ += length;
    if (count_ >= 32) {
      for (int i = 0; i < 4; ++i) out_[i] = static_cast<std::uint8_t>(word_ >> (8 * i));
      out_ += 4;
      word_ >>= 32;
      count_ -= 32;
    }
  }
  void put(const Code& c) { put(c.bits, c.length); }
  // Pads to a whole byte; returns where the stream goes on.
  std::uint8_t* finish() {
    for (; count_ > 0; count_ -= std::min<std::uint32_t>(count_, 8)) {
      *out_++ = static_cast<std::uint8_t>(word_);
      word_ >>= 8;
    }
    return out_;
  }

 private:
  std::uint8_t* out_;
  std::uint64_t word_ = 0;
  std::uint32_t count_ = 0;
};

void putLittleEndian32(std::uint32_t v, std::uint8_t* out) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

FrameWriter::FrameWriter(std::uint32_t firstPosition)
    : table_(std::size_t{1} << kTableBits, 0), base_(std::max<std::uint32_t>(firstPosition, 1)) {}

std::size_t FrameWriter::deflateShort(const std::uint8_t* in, std::size_t size) {
  // At most nine bits a byte (a literal; a match of four or more bytes takes fewer),
  // three for the block's header and seven for its end; gzip's ten and eight around.
  const std::size_t bound = 10 + (3 + 9 * size + 7 + 7) / 8 + 8;
  if (room_.size() < wire::kPrefixSize + bound) room_.resize(wire::kPrefixSize + bound);
  std::uint8_t* const start = room_.data() + wire::kPrefixSize;
  // ID1 ID2, deflate, no flags, no time, no extra flags, an unknown system.
  constexpr std::array<std::uint8_t, 10> kHeader = {0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 0xff};
  std::memcpy(start, kHeader.data(), kHeader.size());
  BitWriter bits(start + kHeader.size());
  bits.put(0b011, 3);  // the last block, fixed codes

  const auto n = static_cast<std::uint32_t>(size);
  if (base_ > std::numeric_limits<std::uint32_t>::max() - n) {
    std::fill(table_.begin(), table_.end(), 0);
    base_ = 1;
  }
  std::uint32_t i = 0;
  while (i + kMinMatch <= n) {
    std::uint32_t& slot = table_[hashOf(in + i)];
    // An entry below base_ is an earlier frame's; one at or past i cannot be this
    // frame's either (only after the count wrapped), so it is never followed.
    const std::uint32_t at = slot - base_;
    slot = base_ + i;
    if (at < i && i - at <= kWindow && load32(in + at) == load32(in + i)) {
      std::uint32_t length = kMinMatch;
      const std::uint32_t most = std::min(kMaxMatch, n - i);
      while (length < most && in[at + length] == in[i + length]) ++length;
      bits.put(kTables.lengths[length]);
      bits.put(distanceCode(i - at));
      const std::uint32_t end = i + length;
      for (++i; i < end && i + kMinMatch <= n; ++i) table_[hashOf(in + i)] = base_ + i;
      i = end;
    } else {
      bits.put(kTables.literals[in[i]]);
      ++i;
    }
  }
  for (; i < n; ++i) bits.put(kTables.literals[in[i]]);
  bits.put(kTables.literals[256]);
  std::uint8_t* o = bits.finish();
  base_ += n;
  putLittleEndian32(static_cast<std::uint32_t>(libdeflate_crc32(0, in, size)), o);
  putLittleEndian32(n, o + 4);
  return static_cast<std::size_t>(o + 8 - start);
}

wire::Bytes FrameWriter::frame(std::string_view text) {
  if (text.size() > kShortText) return wire::serverFrame(text);
  const std::size_t size = deflateShort(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  wire::writeBigEndian32(static_cast<std::int32_t>(size), room_.data());
  return wire::Bytes(room_.begin(), room_.begin() + static_cast<std::ptrdiff_t>(wire::kPrefixSize + size));
}

wire::Bytes serverFrame(std::string_view text) {
  static thread_local FrameWriter writer;
  return writer.frame(text);
}

}  // namespace meridian::server::protocol
