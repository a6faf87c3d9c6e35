#include "wire/quick_deflate.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

namespace meridian::wire {
namespace {

constexpr char kBase64Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint32_t kPadding = 64;  // '=' among the letters' values

// --- Deflate's symbols (RFC 1951, 3.2.5) --------------------------------------------

constexpr std::uint32_t kEndOfBlock = 256, kFirstLengthSymbol = 257, kLiteralSymbols = 286, kDistanceSymbols = 30;
constexpr std::array<std::uint32_t, 29> kLengthBase = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                       31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint32_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                        2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint32_t, 30> kDistanceBase = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                                         33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                                         1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::uint32_t kMaxMatch = 258, kWindow = 32768;

constexpr std::uint32_t distanceExtra(std::uint32_t symbol) { return symbol < 4 ? 0 : symbol / 2 - 1; }

// A match length's symbol (less 257), for lengths 3 to 258.
constexpr std::array<std::uint8_t, kMaxMatch + 1> kLengthSymbolOf = [] {
  std::array<std::uint8_t, kMaxMatch + 1> t{};
  std::uint8_t s = 0;
  for (std::uint32_t length = 3; length <= kMaxMatch; ++length) {
    while (s + 1u < kLengthBase.size() && kLengthBase[s + 1u] <= length) ++s;
    t[length] = s;
  }
  return t;
}();

constexpr std::uint32_t lengthSymbol(std::uint32_t length) { return kLengthSymbolOf[length]; }

// A distance's symbol by distance - 1: below 256 directly, else >> 7 from 256.
constexpr std::array<std::uint8_t, 512> kDistanceSymbolOf = [] {
  std::array<std::uint8_t, 512> t{};
  for (std::uint32_t s = 0; s < kDistanceBase.size(); ++s) {
    const std::uint32_t end = s + 1 < kDistanceBase.size() ? kDistanceBase[s + 1] : kWindow + 1;
    for (std::uint32_t d = kDistanceBase[s]; d < end; ++d) t[d - 1 < 256 ? d - 1 : 256 + ((d - 1) >> 7)] = s;
  }
  return t;
}();

std::uint32_t distanceSymbol(std::uint32_t distance) {
  return kDistanceSymbolOf[distance - 1 < 256 ? distance - 1 : 256 + ((distance - 1) >> 7)];
}

constexpr std::uint32_t reversed(std::uint32_t value, std::uint32_t length) {
  std::uint32_t r = 0;
  for (std::uint32_t i = 0; i < length; ++i) r = r << 1 | (value >> i & 1);
  return r;
}

// A code as it is written: its bits in the order they go out (deflate sends a
// Huffman code's top bit first, into the low end of the stream), and how many.
struct Code {
  std::uint32_t bits = 0;
  std::uint32_t length = 0;
};

// The fixed literal/length code (RFC 1951, 3.2.6).
constexpr Code fixedCode(std::uint32_t symbol) {
  if (symbol < 144) return {reversed(0x30 + symbol, 8), 8};
  if (symbol < 256) return {reversed(0x190 + symbol - 144, 9), 9};
  if (symbol < 280) return {reversed(symbol - 256, 7), 7};
  return {reversed(0xC0 + symbol - 280, 8), 8};
}

// The codes of one block, and what a frame looks up: a match's length as its symbol
// and extra bits in one.
struct BlockCode {
  std::array<Code, kLiteralSymbols> literals{};
  std::array<Code, kDistanceSymbols> distances{};
  std::array<Code, kMaxMatch + 1> lengths{};

  void deriveLengths() {
    for (std::uint32_t length = 3; length <= kMaxMatch; ++length) {
      const std::uint32_t s = lengthSymbol(length);
      const Code c = literals[kFirstLengthSymbol + s];
      lengths[length] = {c.bits | (length - kLengthBase[s]) << c.length, c.length + kLengthExtra[s]};
    }
  }
  Code distance(std::uint32_t d) const {
    const std::uint32_t s = distanceSymbol(d);
    const Code c = distances[s];
    return {c.bits | (d - kDistanceBase[s]) << c.length, c.length + distanceExtra(s)};
  }
};

BlockCode fixedBlockCode() {
  BlockCode b;
  for (std::uint32_t s = 0; s < kLiteralSymbols; ++s) b.literals[s] = fixedCode(s);
  for (std::uint32_t s = 0; s < kDistanceSymbols; ++s) b.distances[s] = {reversed(s, 5), 5};
  b.deriveLengths();
  return b;
}

// Canonical codes of the lengths (RFC 1951, 3.2.2).
template <std::size_t N>
std::array<Code, N> canonicalCodes(const std::array<std::uint8_t, N>& lengths) {
  std::array<std::uint32_t, 16> count{}, next{};
  for (std::uint8_t l : lengths) ++count[l];
  count[0] = 0;
  for (std::size_t l = 1; l < next.size(); ++l) next[l] = (next[l - 1] + count[l - 1]) << 1;
  std::array<Code, N> codes{};
  for (std::size_t s = 0; s < N; ++s) {
    if (const std::uint32_t l = lengths[s]) codes[s] = {reversed(next[l]++, l), l};
  }
  return codes;
}

// The code lengths of least total weight with each symbol's at most its limit
// (package-merge); a symbol of weight 0 gets none.
template <std::size_t N>
std::array<std::uint8_t, N> limitedLengths(const std::array<std::uint64_t, N>& weights,
                                           const std::array<std::uint8_t, N>& limits) {
  std::array<std::uint8_t, N> lengths{};
  std::vector<std::size_t> used;
  for (std::size_t s = 0; s < N; ++s) {
    if (weights[s] > 0) used.push_back(s);
  }
  if (used.size() < 2) {
    for (std::size_t s : used) lengths[s] = 1;
    return lengths;
  }
  std::stable_sort(used.begin(), used.end(), [&](std::size_t a, std::size_t b) { return weights[a] < weights[b]; });
  struct Item {
    std::uint64_t weight;
    int symbol;  // -1: a package of two items of the level below
  };
  std::uint8_t deepest = 0;
  for (std::size_t s : used) deepest = std::max(deepest, limits[s]);
  std::vector<std::vector<Item>> levels(deepest + 1u);
  std::vector<Item> packages;
  for (std::size_t l = deepest; l >= 1; --l) {
    std::vector<Item>& merged = levels[l];
    auto p = packages.begin();
    for (std::size_t s : used) {
      if (limits[s] < l) continue;
      for (; p != packages.end() && p->weight < weights[s]; ++p) merged.push_back(*p);
      merged.push_back({weights[s], static_cast<int>(s)});
    }
    merged.insert(merged.end(), p, packages.end());
    packages.clear();
    for (std::size_t j = 0; j + 1 < merged.size(); j += 2)
      packages.push_back({merged[j].weight + merged[j + 1].weight, -1});
  }
  std::size_t take = 2 * (used.size() - 1);
  for (std::size_t l = 1; l <= deepest && take > 0; ++l) {
    if (take > levels[l].size()) throw std::logic_error("the code's limits leave too little room");
    std::size_t packed = 0;
    for (std::size_t k = 0; k < take; ++k) {
      const Item& item = levels[l][k];
      if (item.symbol < 0) {
        ++packed;
      } else {
        ++lengths[static_cast<std::size_t>(item.symbol)];
      }
    }
    take = 2 * packed;
  }
  return lengths;
}

// --- Bits -------------------------------------------------------------------------

std::uint64_t load64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

std::uint32_t load32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  return v;
}

void putLittleEndian32(std::uint32_t v, std::uint8_t* out) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Bits gathered in a word, stored eight bytes at a time by flush: between two
// flushes at most 56 bits go in, each put fewer than 33. Eight bytes of room must
// follow the stream's end.
class BitWriter {
 public:
  explicit BitWriter(std::uint8_t* out) : out_(out) {}
  void put(std::uint32_t bits, std::uint32_t length) {
    word_ |= std::uint64_t{bits} << count_;
    count_ += length;
  }
  void put(Code c) { put(c.bits, c.length); }
  void flush() {
    std::uint64_t w = word_;
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    std::memcpy(out_, &w, 8);
    out_ += count_ >> 3;
    word_ >>= count_ & 56;
    count_ &= 7;
  }
  // Pads to a whole byte; returns where the stream goes on.
  std::uint8_t* finish() {
    flush();
    if (count_ > 0) ++out_;  // the last store held that byte's bits
    count_ = 0;
    word_ = 0;
    return out_;
  }

 private:
  std::uint8_t* out_;
  std::uint64_t word_ = 0;
  std::uint32_t count_ = 0;
};

// ID1 ID2, deflate, no flags, no time, no extra flags, an unknown system.
constexpr std::array<std::uint8_t, 10> kGzipHeader = {0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 0xff};
constexpr std::size_t kGzipTrailer = 8, kStoreSlack = 8;

// --- The base64 letters' code -------------------------------------------------------

// How the letters of a block are coded: its codes, two letters' values at once
// (value << 6 | value, bits | length << 16), and the block's header.
struct Base64Code {
  BlockCode block;
  std::array<Code, 65> letters{};  // by value, kPadding last
  std::array<std::uint32_t, 4096> pairs{};
  std::vector<std::uint32_t> header;  // the block's header bits, 32 a word
  std::uint32_t headerBits = 0;
  // Below this many letters the fixed code makes the shorter frame.
  std::size_t dynamicFrom = 0;

  void deriveLetters() {
    block.deriveLengths();
    for (std::uint32_t v = 0; v < 64; ++v) letters[v] = block.literals[static_cast<unsigned char>(kBase64Letters[v])];
    letters[kPadding] = block.literals['='];
    for (std::uint32_t i = 0; i < pairs.size(); ++i) {
      const Code a = letters[i >> 6], b = letters[i & 63];
      pairs[i] = (a.bits | b.bits << a.length) | (a.length + b.length) << 16;
    }
  }
  void writeHeader(BitWriter& bits) const {
    std::uint32_t left = headerBits;
    for (std::uint32_t word : header) {
      const std::uint32_t n = std::min<std::uint32_t>(left, 32);
      bits.put(n == 32 ? word : word & ((1u << n) - 1), n);
      bits.flush();
      left -= n;
    }
  }
};

// Letters straight from the text: a group of three bytes is four letters.
std::uint32_t groupAt(const std::uint8_t* p) { return std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2]; }
std::uint32_t letterOf(std::uint32_t group, std::size_t k) { return group >> (18 - 6 * k) & 63; }

constexpr std::size_t kTableBits = 13;
// A key is the six bytes of two groups, the shortest match worth its codes (eight letters).
constexpr std::uint64_t kKeyMask = 0xFFFFFFFFFFFFull;
constexpr std::uint32_t kMaxGroupDistance = kWindow / 4;
// After 2^kSkipShift groups without a match, the search steps two groups, then three...
constexpr std::uint32_t kSkipShift = 5;

std::uint32_t keyHash(std::uint64_t key) {
  return static_cast<std::uint32_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - kTableBits));
}

// Finds the matches of the base64 of `text`: whole groups whose six bytes' key was
// seen at the same letter phase, widened letter by letter at both ends. Hands the
// sink the letters between them and the matches, up to the end of the whole groups
// (the padded last group is the caller's). Positions in the table count groups from
// `base`.
template <class Sink>
void findBase64Matches(const std::uint8_t* text, std::size_t size, std::uint32_t* table, std::uint32_t base,
                       Sink& sink) {
  const std::size_t groups = size / 3;
  // A key reads eight bytes, its six within the whole groups.
  std::size_t keyed = 0;
  if (size >= 8 && groups >= 2) keyed = std::min(groups - 2, (size - 8) / 3) + 1;
  std::size_t pending = 0;  // the first letter not yet handed over
  std::size_t g = 0;
  std::uint32_t misses = 0;
  while (g < keyed) {
    const std::uint64_t key = load64(text + 3 * g) & kKeyMask;
    std::uint32_t& slot = table[keyHash(key)];
    // An entry below base is an earlier frame's, so `at` wraps past g.
    const std::uint32_t at = slot - base;
    slot = base + static_cast<std::uint32_t>(g);
    if (at >= g || g - at > kMaxGroupDistance || (load64(text + 3 * at) & kKeyMask) != key) {
      g += 1 + (misses++ >> kSkipShift);
      continue;
    }
    misses = 0;
    const std::uint8_t* from = text + 3 * at;
    const std::uint8_t* here = text + 3 * g;
    // Forward in bytes, eight at a time, within the whole groups.
    const std::size_t most = 3 * (groups - g);
    std::size_t same = 6;
    while (same + 8 <= most) {
      const std::uint64_t differ = load64(from + same) ^ load64(here + same);
      if (differ) {
        same += static_cast<std::size_t>(std::countr_zero(differ)) / 8;
        break;
      }
      same += 8;
    }
    if (same + 8 > most) {
      while (same < most && from[same] == here[same]) ++same;
    }
    const std::size_t whole = same / 3;
    std::size_t end = 4 * (g + whole);
    if (g + whole < groups) {  // the first letters of the group that differs
      const std::uint32_t differ = groupAt(from + 3 * whole) ^ groupAt(here + 3 * whole);
      end += static_cast<std::size_t>(std::countl_zero(differ) - 8) / 6;
    }
    // Backward over whole groups whose letters are still pending, then letters.
    std::size_t back = g, source = at;
    while (back > 0 && source > 0 && 4 * (back - 1) >= pending &&
           groupAt(text + 3 * (back - 1)) == groupAt(text + 3 * (source - 1))) {
      --back;
      --source;
    }
    std::size_t start = 4 * back;
    if (back > 0 && source > 0) {
      const std::uint32_t differ = groupAt(text + 3 * (back - 1)) ^ groupAt(text + 3 * (source - 1));
      const std::size_t alike = differ ? static_cast<std::size_t>(std::countr_zero(differ)) / 6 : 4;
      start -= std::min(alike, start - pending);
    }
    sink.letters(pending, start);
    sink.match(end - start, 4 * (g - at));
    pending = end;
    const std::size_t next = (end + 3) / 4;
    // The groups of the match go into the table, for the text that repeats them.
    for (std::size_t k = g + 1; k < next && k < keyed; ++k) {
      table[keyHash(load64(text + 3 * k) & kKeyMask)] = base + static_cast<std::uint32_t>(k);
    }
    g = next;
  }
  sink.letters(pending, 4 * groups);
}

// A match longer than deflate's longest is several at the same distance: each the
// longest a match can say, leaving no rest shorter than the shortest. The writer and
// the counter cut alike, so that a code made of counts has every symbol written.
template <class Each>
void forEachPiece(std::size_t length, Each each) {
  while (length > 0) {
    std::size_t piece = length;
    if (length > kMaxMatch) piece = length - kMaxMatch < 3 ? length - 3 : kMaxMatch;
    each(piece);
    length -= piece;
  }
}

// Writes the letters and matches of findBase64Matches. Letter codes are at most
// seven bits in the dynamic code (two groups between flushes), eight in the fixed.
template <std::size_t kGroupsPerFlush>
class Base64Writer {
 public:
  Base64Writer(const Base64Code& code, const std::uint8_t* text, std::size_t size, BitWriter& bits)
      : code_(code), text_(text), size_(size), bits_(bits) {}

  void letters(std::size_t from, std::size_t to) {
    std::size_t c = from;
    if (c == to) return;
    if (c % 4 != 0) {  // the rest of a group a match ended in
      const std::uint32_t group = groupAt(text_ + 3 * (c / 4));
      for (const std::size_t stop = std::min(to, c / 4 * 4 + 4); c < stop; ++c)
        bits_.put(code_.letters[letterOf(group, c % 4)]);
      bits_.flush();
    }
    for (; c + 8 <= to; c += 8) {
      const std::uint8_t* p = text_ + 3 * (c / 4);
      // The two groups' 48 bits, the first letter on top.
      const std::uint64_t w = p + 8 <= text_ + size_ ? __builtin_bswap64(load64(p)) >> 16
                                                     : std::uint64_t{groupAt(p)} << 24 | groupAt(p + 3);
      putPair(w >> 36);
      putPair(w >> 24 & 0xFFF);
      if constexpr (kGroupsPerFlush == 1) bits_.flush();
      putPair(w >> 12 & 0xFFF);
      putPair(w & 0xFFF);
      bits_.flush();
    }
    for (; c + 4 <= to; c += 4) {
      const std::uint32_t group = groupAt(text_ + 3 * (c / 4));
      putPair(group >> 12);
      putPair(group & 0xFFF);
      bits_.flush();
    }
    if (c < to) {  // the first letters of a group a match starts in
      const std::uint32_t group = groupAt(text_ + 3 * (c / 4));
      for (; c < to; ++c) bits_.put(code_.letters[letterOf(group, c % 4)]);
      bits_.flush();
    }
  }

  void match(std::size_t length, std::size_t distance) {
    const Code d = code_.block.distance(static_cast<std::uint32_t>(distance));
    forEachPiece(length, [&](std::size_t piece) {
      bits_.put(code_.block.lengths[piece]);
      bits_.put(d);
      bits_.flush();
    });
  }

  // The last, padded group of letters and the end of the block.
  void finish() {
    const std::size_t rest = size_ % 3;
    if (rest > 0) {
      const std::uint8_t* p = text_ + size_ - rest;
      const std::uint32_t group = std::uint32_t{p[0]} << 16 | (rest == 2 ? std::uint32_t{p[1]} << 8 : 0);
      bits_.put(code_.letters[letterOf(group, 0)]);
      bits_.put(code_.letters[letterOf(group, 1)]);
      bits_.put(code_.letters[rest == 2 ? letterOf(group, 2) : kPadding]);
      bits_.put(code_.letters[kPadding]);
    }
    bits_.put(code_.block.literals[kEndOfBlock]);
    bits_.flush();
  }

 private:
  void putPair(std::uint64_t twelveBits) {
    const std::uint32_t e = code_.pairs[twelveBits];
    bits_.put(e & 0xFFFF, e >> 16);
  }

  const Base64Code& code_;
  const std::uint8_t* text_;
  std::size_t size_;
  BitWriter& bits_;
};

// Counts what findBase64Matches finds, for a code's weights: the letters by value
// (kPadding last), the lengths and the end among the literal symbols, the distances.
struct Base64Counter {
  const std::uint8_t* text;
  std::size_t size;
  // By a letter's place in its group: a letter that repeats one group on is
  // counted apart from the letter before it, so that the increments overlap.
  std::array<std::array<std::uint32_t, 65>, 4> values{};
  std::array<std::uint64_t, kLiteralSymbols> literals{};
  std::array<std::uint64_t, kDistanceSymbols> distances{};
  // Above 1, only every so many whole groups' letters are counted, which gives a
  // long text's letters' shares nearly as well; every letter then keeps a code.
  std::size_t every = 1;

  void letters(std::size_t from, std::size_t to) {
    if (every > 1) {
      for (std::size_t g = ((from + 3) / 4 + every - 1) / every * every; 4 * g + 4 <= to; g += every) {
        const std::uint32_t group = groupAt(text + 3 * g);
        ++values[0][group >> 18];
        ++values[1][group >> 12 & 63];
        ++values[2][group >> 6 & 63];
        ++values[3][group & 63];
      }
      return;
    }
    std::size_t c = from;
    for (; c < to && c % 4 != 0; ++c) ++values[c % 4][letterOf(groupAt(text + 3 * (c / 4)), c % 4)];
    for (; c + 4 <= to; c += 4) {
      const std::uint32_t group = groupAt(text + 3 * (c / 4));
      ++values[0][group >> 18];
      ++values[1][group >> 12 & 63];
      ++values[2][group >> 6 & 63];
      ++values[3][group & 63];
    }
    for (; c < to; ++c) ++values[c % 4][letterOf(groupAt(text + 3 * (c / 4)), c % 4)];
  }
  void match(std::size_t length, std::size_t distance) {
    const std::uint32_t d = distanceSymbol(static_cast<std::uint32_t>(distance));
    forEachPiece(length, [&](std::size_t piece) {
      ++literals[kFirstLengthSymbol + lengthSymbol(static_cast<std::uint32_t>(piece))];
      ++distances[d];
    });
  }
  // The padded last group and the end of the block.
  void finish() {
    const std::size_t rest = size % 3;
    if (rest > 0) {
      const std::uint32_t group =
          std::uint32_t{text[size - rest]} << 16 | (rest == 2 ? std::uint32_t{text[size - 1]} << 8 : 0);
      ++values[0][letterOf(group, 0)];
      ++values[1][letterOf(group, 1)];
      ++values[2][rest == 2 ? letterOf(group, 2) : kPadding];
      ++values[3][kPadding];
    }
    ++literals[kEndOfBlock];
  }
  // The letters' counts among the literal symbols.
  std::array<std::uint64_t, kLiteralSymbols> symbols() const {
    std::array<std::uint64_t, kLiteralSymbols> all = literals;
    for (const auto& place : values) {
      for (std::uint32_t v = 0; v < 64; ++v) all[static_cast<unsigned char>(kBase64Letters[v])] += every * place[v];
      all['='] += place[kPadding];
    }
    if (every > 1) {
      for (std::uint32_t v = 0; v < 64; ++v) ++all[static_cast<unsigned char>(kBase64Letters[v])];
      ++all['='];
    }
    return all;
  }
};

// Records the matches of findBase64Matches for a second pass, counting as it goes.
struct Base64Match {
  std::uint32_t start, length, distance;  // letters of a text under kLongestText
};

struct Base64Recorder {
  Base64Counter counter;
  std::vector<Base64Match>& matches;
  std::size_t lettersEnd = 0;

  void letters(std::size_t from, std::size_t to) {
    counter.letters(from, to);
    lettersEnd = to;
  }
  void match(std::size_t length, std::size_t distance) {
    counter.match(length, distance);
    matches.push_back({static_cast<std::uint32_t>(lettersEnd), static_cast<std::uint32_t>(length),
                       static_cast<std::uint32_t>(distance)});
  }
};

// What the client sends, whose base64 the dynamic code is made for: position reports
// the most, attacks, targets, answers to pings, the entry's requests and the odd
// debug line.
constexpr std::string_view kClientSample[] = {
    "LOCATION 47.376887 8.541694 408.2 271.5 15 3.25 0.0667 12 -16744448 False",
    "LOCATION 47.376912 8.541752 408.4 268.25 14.9925 2.75 0.066734 14 -16744448 False",
    "PLAYERDOATTACK 2000000000123 True 0 False True ",
    "LOCATION 47.377031 8.541811 409.1 265 15.0075 3 0.0666 13 -16744448 False",
    "PLAYERTARGETSELECT 2000000000456",
    "PONG PING",
    "LOCATION 47.377184 8.541907 409.75 259.5 15 4.5 0.066667 17 -16744448 False",
    "PLAYERDOATTACK 2000000000456 False 2 False True ",
    "LEVELMEPLEASE  2 1 0 1 ",
    "LOGIN wanderer 9f86d081884c7d659a2feaa0c55ad015a3bf4f1b",
    "CHARSELECT Aelwyn",
    "CHARCREATENEW \nAelwyn the Grey",
    "LOCATION -33.868820 151.209296 58 90.5 14.85 1.5 0.0673 6 -65536 True",
    "PLAYERDOATTACK -1 False 3 False False ",
    "DEBUG frame 1204 took 2.41 ms with 17 messages, 3 chunks waiting\nquest 88 stage 2 of 5 done",
    "ACCOUNTCREATION wanderer 9f86d081884c7d659a2feaa0c55ad015a3bf4f1b wanderer@example.org",
    "PLAYERTARGETSELECT 2000000001789",
    "LOCATION 51.507351 -0.127758 11.5 180 15 2 0.066667 9 -256 False",
};

// Lengths and distances stay possible however rare; letters get seven bits at most,
// so a block never comes out longer than the base64 it holds.
constexpr std::uint8_t kLetterLimit = 7, kOtherLimit = 15;

// The code lengths' own code (RFC 1951, 3.2.7): runs of the lengths as symbols 0-18.
struct LengthRun {
  std::uint8_t symbol, extra, extraBits;
};

std::vector<LengthRun> lengthRuns(const std::vector<std::uint8_t>& lengths) {
  std::vector<LengthRun> runs;
  for (std::size_t i = 0; i < lengths.size();) {
    const std::uint8_t l = lengths[i];
    std::size_t run = 1;
    while (i + run < lengths.size() && lengths[i + run] == l) ++run;
    i += run;
    if (l == 0) {
      for (; run >= 11; run -= std::min<std::size_t>(run, 138))
        runs.push_back({18, static_cast<std::uint8_t>(std::min<std::size_t>(run, 138) - 11), 7});
      if (run >= 3) {
        runs.push_back({17, static_cast<std::uint8_t>(run - 3), 3});
        run = 0;
      }
    } else {
      runs.push_back({l, 0, 0});
      --run;
      for (; run >= 3; run -= std::min<std::size_t>(run, 6))
        runs.push_back({16, static_cast<std::uint8_t>(std::min<std::size_t>(run, 6) - 3), 2});
    }
    for (; run > 0; --run) runs.push_back({l, 0, 0});
  }
  return runs;
}

// Bits one by one into words, for the header made once.
struct HeaderBits {
  std::vector<std::uint32_t> words;
  std::uint32_t count = 0;
  void put(std::uint32_t bits, std::uint32_t length) {
    for (std::uint32_t i = 0; i < length; ++i, ++count) {
      if (count % 32 == 0) words.push_back(0);
      words.back() |= (bits >> i & 1) << (count % 32);
    }
  }
};

// Fills `code` with the codes of those weights (a symbol of weight 0 gets none), its
// letters' tables and its block's header.
void buildCode(Base64Code& code, const std::array<std::uint64_t, kLiteralSymbols>& literals,
               const std::array<std::uint64_t, kDistanceSymbols>& distances) {
  std::array<std::uint8_t, kLiteralSymbols> literalLimits{};
  literalLimits.fill(kOtherLimit);
  for (char c : kBase64Letters) {
    if (c) literalLimits[static_cast<unsigned char>(c)] = kLetterLimit;
  }
  std::array<std::uint8_t, kDistanceSymbols> distanceLimits{};
  distanceLimits.fill(kOtherLimit);
  const auto literalLengths = limitedLengths(literals, literalLimits);
  const auto distanceLengths = limitedLengths(distances, distanceLimits);
  code.block.literals = canonicalCodes(literalLengths);
  code.block.distances = canonicalCodes(distanceLengths);
  code.deriveLetters();

  // The lengths sent: the literals' up to the last used (at least the end's), the
  // distances' likewise (at least one, of none used).
  std::size_t literalsSent = kLiteralSymbols, distancesSent = kDistanceSymbols;
  while (literalsSent > kEndOfBlock + 1 && literalLengths[literalsSent - 1] == 0) --literalsSent;
  while (distancesSent > 1 && distanceLengths[distancesSent - 1] == 0) --distancesSent;
  std::vector<std::uint8_t> all(literalLengths.begin(),
                                literalLengths.begin() + static_cast<std::ptrdiff_t>(literalsSent));
  all.insert(all.end(), distanceLengths.begin(), distanceLengths.begin() + static_cast<std::ptrdiff_t>(distancesSent));
  const std::vector<LengthRun> runs = lengthRuns(all);
  std::array<std::uint64_t, 19> runWeights{};
  for (const LengthRun& r : runs) ++runWeights[r.symbol];
  std::array<std::uint8_t, 19> runLimits{};
  runLimits.fill(7);
  const auto runLengths = limitedLengths(runWeights, runLimits);
  const auto runCodes = canonicalCodes(runLengths);
  constexpr std::array<std::uint8_t, 19> kOrder = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  std::size_t sent = kOrder.size();
  while (sent > 4 && runLengths[kOrder[sent - 1]] == 0) --sent;

  HeaderBits h;
  h.put(1, 1);  // the last block
  h.put(2, 2);  // dynamic codes
  h.put(static_cast<std::uint32_t>(literalsSent - 257), 5);
  h.put(static_cast<std::uint32_t>(distancesSent - 1), 5);
  h.put(static_cast<std::uint32_t>(sent - 4), 4);
  for (std::size_t i = 0; i < sent; ++i) h.put(runLengths[kOrder[i]], 3);
  for (const LengthRun& r : runs) {
    h.put(runCodes[r.symbol].bits, runCodes[r.symbol].length);
    h.put(r.extra, r.extraBits);
  }
  code.header = std::move(h.words);
  code.headerBits = h.count;
}

// The code of the sample's letters: with `matches`, also of the matches found in it;
// without, of its letters alone, for frames coded without matches.
Base64Code sampleCode(bool matches) {
  std::array<std::uint64_t, kLiteralSymbols> literals{};
  std::array<std::uint64_t, kDistanceSymbols> distances{};
  std::vector<std::uint32_t> table(std::size_t{1} << kTableBits, 0);
  std::uint32_t base = 1;
  std::uint64_t letters = 0;
  // Each command as a frame of its own, and all of them in a long frame, where they
  // repeat one another's words and numbers.
  std::vector<std::string> frames(std::begin(kClientSample), std::end(kClientSample));
  std::string batch;
  for (int round = 0; round < 2; ++round) {
    for (std::size_t i = 0; i < frames.size(); ++i)
      batch += std::string(kClientSample[round ? frames.size() - 1 - i : i]) + '\n';
  }
  frames.push_back(batch);
  for (const std::string& frame : frames) {
    const auto* text = reinterpret_cast<const std::uint8_t*>(frame.data());
    Base64Counter counter{text, frame.size()};
    if (matches) {
      findBase64Matches(text, frame.size(), table.data(), base, counter);
    } else {
      counter.letters(0, frame.size() / 3 * 4);
    }
    counter.finish();
    base += static_cast<std::uint32_t>(frame.size());
    const auto symbols = counter.symbols();
    for (std::size_t s = 0; s < kLiteralSymbols; ++s) literals[s] += symbols[s];
    for (std::size_t s = 0; s < kDistanceSymbols; ++s) distances[s] += counter.distances[s];
    letters += base64Size(frame.size());
  }
  const auto observed = literals;
  const auto observedDistances = distances;
  // Every letter, '=' and the end must be codable, and with matches every length
  // and distance.
  for (char c : kBase64Letters) {
    if (c) ++literals[static_cast<unsigned char>(c)];
  }
  ++literals['='];
  if (matches) {
    for (std::uint32_t s = kFirstLengthSymbol; s < kLiteralSymbols; ++s) ++literals[s];
    for (auto& d : distances) ++d;
  }
  Base64Code code;
  buildCode(code, literals, distances);

  // The fixed code takes eight bits a letter; the dynamic one its header, then the
  // sample's bits a letter.
  std::uint64_t sampleBits = 0;
  for (std::size_t s = 0; s < kLiteralSymbols; ++s) sampleBits += observed[s] * code.block.literals[s].length;
  for (std::size_t s = 0; s < kDistanceSymbols; ++s)
    sampleBits += observedDistances[s] * code.block.distances[s].length;
  const double perLetter = static_cast<double>(sampleBits) / static_cast<double>(letters);
  code.dynamicFrom = static_cast<std::size_t>(static_cast<double>(code.headerBits) / (8.0 - perLetter)) + 1;
  return code;
}

const Base64Code& dynamicCode() {
  static const Base64Code code = sampleCode(true);
  return code;
}

const Base64Code& lettersCode() {
  static const Base64Code code = sampleCode(false);
  return code;
}

const Base64Code& fixedBase64Code() {
  static const Base64Code code = [] {
    Base64Code c;
    c.block = fixedBlockCode();
    c.deriveLetters();
    c.header = {0b011};  // the last block, fixed codes
    c.headerBits = 3;
    return c;
  }();
  return code;
}

const BlockCode& fixedTextCode() {
  static const BlockCode code = fixedBlockCode();
  return code;
}

// The CRC-32 of the base64 of the text, made a piece at a time in a small buffer.
std::uint32_t base64Crc(const std::uint8_t* text, std::size_t size) {
  constexpr std::size_t kPiece = 3 * 1024;
  std::array<char, kPiece / 3 * 4> letters;
  std::uint32_t crc = 0;
  for (std::size_t i = 0; i < size; i += kPiece) {
    const std::size_t n = std::min(kPiece, size - i);
    encodeBase64({text + i, n}, letters.data());
    crc = libdeflate_crc32(crc, letters.data(), base64Size(n));
  }
  return crc;
}

// The end of a client frame's stream: its trailer after the last bits; returns the stream's size.
std::size_t finishBase64(std::uint8_t* start, BitWriter& bits, const std::uint8_t* text, std::size_t size) {
  std::uint8_t* o = bits.finish();
  putLittleEndian32(base64Crc(text, size), o);
  putLittleEndian32(static_cast<std::uint32_t>(base64Size(size)), o + 4);
  return static_cast<std::size_t>(o + kGzipTrailer - start);
}

// Far above any frame's cap, and low enough that a text's letters and positions
// count in 32 bits.
constexpr std::size_t kLongestText = std::size_t{1} << 30;

// Room kept between frames up to this size; a longer frame's goes with it.
constexpr std::size_t kKeptRoom = 256u * 1024u;

// Below this many letters (some 750 bytes of text) a frame is coded without matches:
// the client's commands seldom repeat one another at the same letter phase, and the
// codes of lengths and distances would cost more header than they saved.
constexpr std::size_t kMatchesFrom = 1024;
// From this many letters a frame is coded in a code of its own (some 12 KiB of text):
// making it costs some tens of microseconds, which a long frame's shorter letters
// and matches repay, a short one's not.
constexpr std::size_t kOwnCodeFrom = 16384;
// The longest header of a block's codes: the header's fields, then each of the 316
// code lengths by itself.
constexpr std::size_t kLongestHeader = (5 + 5 + 4 + 19 * 3 + 316 * 7 + 7) / 8;
constexpr std::size_t kKeptMatches = 8192;
// Of a long frame's letters, those of one whole group in so many are counted.
constexpr std::size_t kCountedGroups = 4;

// A long frame's code and matches, made anew for each.
struct LongFrameRoom {
  Base64Code code;
  std::vector<Base64Match> matches;
};

LongFrameRoom& longFrameRoom() {
  static thread_local LongFrameRoom room;
  return room;
}

}  // namespace

QuickDeflater::QuickDeflater(std::uint32_t firstPosition)
    : table_(std::size_t{1} << kTableBits, 0), base_(std::max<std::uint32_t>(firstPosition, 1)) {}

std::uint8_t* QuickDeflater::prepare(std::size_t payload, std::size_t count) {
  if (room_.size() < kPrefixSize + payload) room_.resize(kPrefixSize + payload);
  if (count >= std::numeric_limits<std::uint32_t>::max() / 2 ||
      base_ > std::numeric_limits<std::uint32_t>::max() - static_cast<std::uint32_t>(count)) {
    std::fill(table_.begin(), table_.end(), 0);
    base_ = 1;
  }
  std::memcpy(room_.data() + kPrefixSize, kGzipHeader.data(), kGzipHeader.size());
  return room_.data() + kPrefixSize;
}

Bytes QuickDeflater::take(std::size_t payload) {
  if (payload > static_cast<std::size_t>(INT32_MAX)) throw FrameError("the text is too long for a frame");
  writeBigEndian32(static_cast<std::int32_t>(payload), room_.data());
  Bytes out(room_.begin(), room_.begin() + static_cast<std::ptrdiff_t>(kPrefixSize + payload));
  if (room_.size() > kKeptRoom) Bytes().swap(room_);
  return out;
}

std::size_t QuickDeflater::deflateBase64(const std::uint8_t* text, std::size_t size) {
  const std::size_t letters = base64Size(size);
  if (letters >= kOwnCodeFrom) return deflateLongBase64(text, size);
  const bool matches = letters >= kMatchesFrom;
  const Base64Code& dynamic = matches ? dynamicCode() : lettersCode();
  const Base64Code& code = letters >= dynamic.dynamicFrom ? dynamic : fixedBase64Code();
  // A letter takes at most eight bits, a match fewer than its letters; then the end.
  const std::size_t bound = kGzipHeader.size() + (code.headerBits + 7) / 8 + letters + 2 + kGzipTrailer + kStoreSlack;
  std::uint8_t* const start = prepare(bound, size / 3 + 1);
  BitWriter bits(start + kGzipHeader.size());
  code.writeHeader(bits);
  if (&code == &fixedBase64Code()) {
    Base64Writer<1> writer(code, text, size, bits);
    writer.letters(0, size / 3 * 4);
    writer.finish();
  } else if (!matches) {
    Base64Writer<2> writer(code, text, size, bits);
    writer.letters(0, size / 3 * 4);
    writer.finish();
  } else {
    Base64Writer<2> writer(code, text, size, bits);
    findBase64Matches(text, size, table_.data(), base_, writer);
    writer.finish();
  }
  base_ += static_cast<std::uint32_t>(size / 3 + 1);
  return finishBase64(start, bits, text, size);
}

std::size_t QuickDeflater::deflateLongBase64(const std::uint8_t* text, std::size_t size) {
  // A long frame repays a code of its own, as libdeflate would make: its matches
  // are found and counted first, then written in the code of those counts.
  const std::size_t letters = base64Size(size);
  const std::size_t bound = kGzipHeader.size() + kLongestHeader + letters + 2 + kGzipTrailer + kStoreSlack;
  std::uint8_t* const start = prepare(bound, size / 3 + 1);
  LongFrameRoom& scratch = longFrameRoom();
  scratch.matches.clear();
  Base64Recorder recorder{{text, size}, scratch.matches};
  recorder.counter.every = kCountedGroups;
  findBase64Matches(text, size, table_.data(), base_, recorder);
  recorder.counter.finish();
  std::array<std::uint64_t, kDistanceSymbols> distances = recorder.counter.distances;
  // A code of one distance or none is not complete, which some readers refuse.
  if (std::count_if(distances.begin(), distances.end(), [](std::uint64_t n) { return n > 0; }) < 2) {
    distances[0] += 1;
    distances[1] += 1;
  }
  buildCode(scratch.code, recorder.counter.symbols(), distances);
  BitWriter bits(start + kGzipHeader.size());
  scratch.code.writeHeader(bits);
  Base64Writer<2> writer(scratch.code, text, size, bits);
  std::size_t pending = 0;
  for (const Base64Match& m : scratch.matches) {
    writer.letters(pending, m.start);
    writer.match(m.length, m.distance);
    pending = m.start + m.length;
  }
  writer.letters(pending, size / 3 * 4);
  writer.finish();
  if (scratch.matches.capacity() > kKeptMatches) std::vector<Base64Match>().swap(scratch.matches);
  base_ += static_cast<std::uint32_t>(size / 3 + 1);
  return finishBase64(start, bits, text, size);
}

std::size_t QuickDeflater::deflateText(const std::uint8_t* in, std::size_t size) {
  constexpr std::uint32_t kMinMatch = 4;
  constexpr std::size_t kTextTableBits = 12;
  auto hashOf = [](const std::uint8_t* p) { return (load32(p) * 2654435761u) >> (32 - kTextTableBits); };
  const BlockCode& code = fixedTextCode();
  // At most nine bits a byte (a literal; a match of four or more bytes takes fewer),
  // three for the block's header and seven for its end.
  const std::size_t bound = kGzipHeader.size() + (3 + 9 * size + 7 + 7) / 8 + kGzipTrailer + kStoreSlack;
  std::uint8_t* const start = prepare(bound, size);
  BitWriter bits(start + kGzipHeader.size());
  bits.put(0b011, 3);  // the last block, fixed codes

  const auto n = static_cast<std::uint32_t>(size);
  std::uint32_t* const table = table_.data();
  std::uint32_t i = 0;
  while (i + kMinMatch <= n) {
    std::uint32_t& slot = table[hashOf(in + i)];
    const std::uint32_t at = slot - base_;
    slot = base_ + i;
    if (at < i && i - at <= kWindow && load32(in + at) == load32(in + i)) {
      std::uint32_t length = kMinMatch;
      const std::uint32_t most = std::min(kMaxMatch, n - i);
      while (length < most && in[at + length] == in[i + length]) ++length;
      bits.put(code.lengths[length]);
      bits.put(code.distance(i - at));
      bits.flush();
      const std::uint32_t end = i + length;
      for (++i; i < end && i + kMinMatch <= n; ++i) table[hashOf(in + i)] = base_ + i;
      i = end;
    } else {
      bits.put(code.literals[in[i]]);
      bits.flush();
      ++i;
    }
  }
  for (; i < n; ++i) {
    bits.put(code.literals[in[i]]);
    bits.flush();
  }
  bits.put(code.literals[kEndOfBlock]);
  std::uint8_t* o = bits.finish();
  base_ += n;
  putLittleEndian32(static_cast<std::uint32_t>(libdeflate_crc32(0, in, size)), o);
  putLittleEndian32(n, o + 4);
  return static_cast<std::size_t>(o + kGzipTrailer - start);
}

Bytes QuickDeflater::base64Frame(std::string_view text) {
  if (text.size() > kLongestText) throw FrameError("the text is too long for a frame");
  return take(deflateBase64(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

Bytes QuickDeflater::textFrame(std::string_view text) {
  if (text.size() > kLongestText) throw FrameError("the text is too long for a frame");
  return take(deflateText(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

namespace {

// Two base64 characters for every 12 bits, so that three bytes take two lookups.
constexpr std::array<std::array<char, 2>, 4096> kEncodePairs = [] {
  std::array<std::array<char, 2>, 4096> t{};
  for (std::size_t i = 0; i < t.size(); ++i) t[i] = {kBase64Letters[i >> 6], kBase64Letters[i & 63]};
  return t;
}();

}  // namespace

std::size_t base64Size(std::size_t bytes) { return 4 * ((bytes + 2) / 3); }

void encodeBase64(std::span<const std::uint8_t> data, char* o) {
  std::size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    // Two groups at a time: six bytes from one eight-byte load, eight characters in
    // one store.
    auto pair = [](std::uint64_t twelveBits) {
      std::uint16_t p;
      std::memcpy(&p, kEncodePairs[twelveBits & 0xFFF].data(), 2);
      return std::uint64_t{p};
    };
    for (; i + 8 <= data.size(); i += 6, o += 8) {
      std::uint64_t w;
      std::memcpy(&w, data.data() + i, 8);
      w = __builtin_bswap64(w);  // the six bytes from the top down
      const std::uint64_t chars = pair(w >> 52) | pair(w >> 40) << 16 | pair(w >> 28) << 32 | pair(w >> 16) << 48;
      std::memcpy(o, &chars, 8);
    }
  }
  for (; i + 3 <= data.size(); i += 3, o += 4) {
    const std::uint32_t n = std::uint32_t{data[i]} << 16 | std::uint32_t{data[i + 1]} << 8 | data[i + 2];
    std::memcpy(o, kEncodePairs[n >> 12].data(), 2);
    std::memcpy(o + 2, kEncodePairs[n & 0xFFF].data(), 2);
  }
  if (std::size_t rest = data.size() - i) {
    std::uint32_t n = std::uint32_t{data[i]} << 16 | (rest == 2 ? std::uint32_t{data[i + 1]} << 8 : 0);
    o[0] = kBase64Letters[n >> 18];
    o[1] = kBase64Letters[n >> 12 & 63];
    o[2] = rest == 2 ? kBase64Letters[n >> 6 & 63] : '=';
    o[3] = '=';
  }
}

}  // namespace meridian::wire
