#include "wire/framing.h"

#include "wire/checksum.h"
#include "wire/code_points.h"
#include "wire/quick_deflate.h"

#include <libdeflate.h>
#include <zlib.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstring>
#include <type_traits>

namespace meridian::wire {
namespace {

// libdeflate works on whole buffers. Its compressors and decompressor are reused
// within a thread: making one allocates more than compressing a short message costs.
// So is the zlib stream that inflates short payloads (see kZlibInflateBelow).
struct Codecs {
  std::array<libdeflate_compressor*, 13> compressors{};
  libdeflate_decompressor* decompressor = nullptr;
  z_stream inflater{};
  bool inflaterReady = false;
  // What zlib inflates a short payload into: kZlibInflateBelow and the room past the
  // end that its fast loop needs.
  std::array<std::uint8_t, 512 + 258> shortText;
  Bytes room;  // what compressing writes into, the bound of the longest message so far
  Codecs() = default;
  Codecs(const Codecs&) = delete;
  Codecs& operator=(const Codecs&) = delete;
  ~Codecs() {
    for (libdeflate_compressor* c : compressors) libdeflate_free_compressor(c);
    libdeflate_free_decompressor(decompressor);
    if (inflaterReady) inflateEnd(&inflater);
  }
};

Codecs& codecs() {
  static thread_local Codecs c;
  return c;
}

libdeflate_compressor* compressor(int level) {
  if (level < 0) level = 6;  // zlib's default, as the callers know it
  if (level > 12) level = 12;
  libdeflate_compressor*& c = codecs().compressors[static_cast<std::size_t>(level)];
  if (!c && !(c = libdeflate_alloc_compressor(level))) throw FrameError("out of memory for a compressor");
  return c;
}

libdeflate_decompressor* decompressor() {
  libdeflate_decompressor*& d = codecs().decompressor;
  if (!d && !(d = libdeflate_alloc_decompressor())) throw FrameError("out of memory for a decompressor");
  return d;
}

// Room for compressing kept between calls up to this size; a longer message's goes after it.
constexpr std::size_t kKeptCompressRoom = 256u * 1024u;

// The gzip stream of `data` after `prefix` free bytes, in a buffer of exactly its size.
// It is compressed into the thread's room for the compress bound and copied out, since
// a frame waits in send queues that count its size: a terrain chunk's bound is some 70
// times its stream, and a buffer cut down to the stream would still hold all of it.
Bytes compress(std::span<const std::uint8_t> data, int level, std::size_t prefix) {
  libdeflate_compressor* c = compressor(level);
  Bytes& room = codecs().room;
  const std::size_t bound = libdeflate_gzip_compress_bound(c, data.size());
  if (room.size() < bound) room.resize(bound);
  const std::size_t n = libdeflate_gzip_compress(c, data.data(), data.size(), room.data(), bound);
  if (n == 0) throw FrameError("the compressor could not deflate");
  Bytes out(prefix + n);
  std::memcpy(out.data() + prefix, room.data(), n);
  if (room.size() > kKeptCompressRoom) Bytes().swap(room);
  return out;
}

std::uint32_t readLittleEndian32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

// Header (10) and trailer (8) of the shortest gzip member.
constexpr std::size_t kGzipOverhead = 18;

// Below this inflated size zlib is the faster inflater (by a fifth at 200 bytes,
// with the header and CRC-32 read here): libdeflate builds larger decode tables for
// every block, which pays off only once there is more to decode. Measured with
// bench_framing_throughput's payloads.
constexpr std::size_t kZlibInflateBelow = 512;

// The length of the gzip member header at the front of p (RFC 1952), or 0 for one
// that zlib's reader would not take (magic, method, reserved flags) or that is cut
// short. Its optional CRC-16 is skipped, not checked, as libdeflate does.
std::size_t gzipHeaderSize(std::span<const std::uint8_t> p) {
  constexpr std::uint8_t kHeaderCrc = 2, kExtra = 4, kName = 8, kComment = 16, kReserved = 0xE0;
  if (p.size() < 10 || p[0] != 0x1F || p[1] != 0x8B || p[2] != 8 || (p[3] & kReserved)) return 0;
  const std::uint8_t flags = p[3];
  std::size_t at = 10;
  if (flags & kExtra) {
    if (p.size() < at + 2) return 0;
    at += 2 + (std::size_t{p[at]} | std::size_t{p[at + 1]} << 8);
  }
  for (std::uint8_t field : {kName, kComment}) {
    if (!(flags & field)) continue;
    while (at < p.size() && p[at] != 0) ++at;
    ++at;  // the zero that ends it
  }
  if (flags & kHeaderCrc) at += 2;
  return at <= p.size() ? at : 0;
}

// Inflates a payload of one gzip member holding exactly `size` (below
// kZlibInflateBelow) bytes with zlib, into the thread's shortText. False for anything
// else (several members, a false claim, a broken stream), which the general path then
// reads from the start, and refuses if need be. zlib inflates the raw deflate data
// only: its own reading of the header and its CRC-32 cost more at this size than the
// inflating saves. It is given room past the end and the trailer as input, since it
// takes its fast loop only with 258 bytes of output room and some input to spare: on
// an output of exactly the text's size it would decode every symbol in its slow one.
bool inflateShortWithZlib(std::span<const std::uint8_t> payload, std::size_t size) {
  constexpr std::size_t kTrailer = 8;
  const std::size_t header = gzipHeaderSize(payload);
  if (header == 0 || payload.size() - header < kTrailer || payload.size() > UINT_MAX) return false;
  Codecs& c = codecs();
  static_assert(sizeof c.shortText >= kZlibInflateBelow + 258);
  z_stream& z = c.inflater;
  if (!c.inflaterReady) {
    if (inflateInit2(&z, -15) != Z_OK) return false;  // raw deflate data
    c.inflaterReady = true;
  } else if (inflateReset(&z) != Z_OK) {
    return false;
  }
  z.next_in = const_cast<Bytef*>(payload.data() + header);
  z.avail_in = static_cast<uInt>(payload.size() - header);
  z.next_out = c.shortText.data();
  z.avail_out = static_cast<uInt>(c.shortText.size());
  // The deflate data ends where the trailer starts, and the text is exactly `size`.
  if (inflate(&z, Z_FINISH) != Z_STREAM_END || z.avail_in != kTrailer || z.total_out != size) return false;
  const std::uint8_t* trailer = payload.data() + payload.size() - kTrailer;
  return readLittleEndian32(trailer) == libdeflate_crc32(0, c.shortText.data(), size) &&
         readLittleEndian32(trailer + 4) == size;
}

[[noreturn]] void beyondCap(std::size_t maxSize) {
  throw FrameError("the payload inflates beyond " + std::to_string(maxSize) + " bytes");
}

// Inflates one member at payload[in...] into out[used...], growing the output as
// needed but never past maxSize; returns the input bytes it took.
template <class Out>
std::size_t inflateMember(std::span<const std::uint8_t> payload, std::size_t in, Out& out, std::size_t& used,
                          std::size_t maxSize) {
  // Not knowing this member's size, start near what short texts need and double.
  std::size_t room = std::clamp<std::size_t>(4 * (payload.size() - in), 1024, 1u << 20);
  while (true) {
    room = std::min(room, maxSize - used);
    out.resize(used + room);
    std::size_t taken = 0, produced = 0;
    auto rc =
        libdeflate_gzip_decompress_ex(decompressor(), payload.data() + in, payload.size() - in,
                                      reinterpret_cast<std::uint8_t*>(out.data()) + used, room, &taken, &produced);
    if (rc == LIBDEFLATE_SUCCESS) {
      used += produced;
      return taken;
    }
    if (rc != LIBDEFLATE_INSUFFICIENT_SPACE) throw FrameError("the payload is not a valid gzip stream");
    if (used + room >= maxSize) beyondCap(maxSize);
    room *= 2;
  }
}

// Inflates the first member of payload into out[0, room) with libdeflate's raw reader
// and checks its trailer here, where the CRC-32 pass also tells whether the content is
// all ASCII. Returns the input the member took, or none when its content does not
// fit (a false claim, or the first of several members); throws for a broken member.
std::optional<std::size_t> inflateFirstMember(std::span<const std::uint8_t> payload, std::uint8_t* out,
                                              std::size_t room, std::size_t& used, bool& ascii) {
  constexpr std::size_t kTrailer = 8;
  const std::size_t header = gzipHeaderSize(payload);
  if (header == 0 || payload.size() - header < kTrailer) throw FrameError("the payload is not a valid gzip stream");
  std::size_t taken = 0;
  const auto rc = libdeflate_deflate_decompress_ex(decompressor(), payload.data() + header, payload.size() - header,
                                                   out, room, &taken, &used);
  if (rc == LIBDEFLATE_INSUFFICIENT_SPACE) return std::nullopt;
  const std::size_t trailer = header + taken;
  if (rc != LIBDEFLATE_SUCCESS || payload.size() - trailer < kTrailer) {
    throw FrameError("the payload is not a valid gzip stream");
  }
  const ChecksumAndAscii check = crc32AndAscii(0, out, used);
  if (readLittleEndian32(payload.data() + trailer) != check.crc ||
      readLittleEndian32(payload.data() + trailer + 4) != static_cast<std::uint32_t>(used)) {
    throw FrameError("the payload is not a valid gzip stream");
  }
  ascii = check.ascii;
  return trailer + kTrailer;
}

// The whole content of a gzip stream into a byte container (Bytes or std::string).
// *ascii, when asked for, tells whether the content was seen to be all ASCII on the
// way; false says only that it was not seen to be.
template <class Out>
Out inflateAll(std::span<const std::uint8_t> payload, std::size_t maxSize, bool* ascii = nullptr) {
  if (ascii) *ascii = false;
  if (payload.empty()) throw FrameError("the payload is empty, not a gzip stream");
  // The trailer's size sizes the output of a single-member stream exactly, so that
  // it takes one allocation and one pass. It is the peer's claim: a stream that
  // claims more than the cap is refused at once, and one that holds more than it
  // claims runs out of room (and is then read member by member, within the cap).
  const std::optional<std::size_t> claim = claimedSize(payload);
  if (!claim) throw FrameError("the gzip stream is truncated");
  const std::size_t claimed = *claim;
  if (claimed > maxSize) {
    throw FrameError("the payload claims " + std::to_string(claimed) + " bytes inflated, more than the cap of " +
                     std::to_string(maxSize));
  }
  if (claimed < kZlibInflateBelow && inflateShortWithZlib(payload, claimed)) {
    const std::uint8_t* text = codecs().shortText.data();
    if constexpr (std::is_same_v<Out, std::string>) {
      return Out(reinterpret_cast<const char*>(text), claimed);
    } else {
      return Out(text, text + claimed);
    }
  }
  Out out;
  out.resize(claimed);
  std::size_t used = 0;
  bool firstAscii = false;
  const std::optional<std::size_t> taken =
      inflateFirstMember(payload, reinterpret_cast<std::uint8_t*>(out.data()), claimed, used, firstAscii);
  // Without room for the first member: start again, member by member.
  std::size_t in = taken.value_or(0);
  if (!taken) used = 0;
  if (ascii && in == payload.size()) *ascii = firstAscii;
  // Further members follow one another; each is a stream of its own.
  while (in < payload.size()) in += inflateMember(payload, in, out, used, maxSize);
  out.resize(used);
  return out;
}

// Base64 in one strict pass: each table gives a character's share of the three
// bytes of its group, placed as they lie in memory (little-endian word), or a bit
// above them when the character is not of the alphabet.
constexpr std::uint32_t kBadCharacter = 0x01000000;
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::uint32_t, 256> decodeTable(int position) {
  std::array<std::uint32_t, 256> t{};
  for (auto& v : t) v = kBadCharacter;
  for (std::uint32_t i = 0; i < 64; ++i) {
    auto c = static_cast<unsigned char>(kAlphabet[i]);
    // The group's 24 bits are v0 v1 v2 v3 (6 bits each), bytes b0 b1 b2 from the top.
    std::uint32_t bits = i << (18 - 6 * position);
    t[c] = (bits >> 16 & 0xFF) | (bits >> 8 & 0xFF) << 8 | (bits & 0xFF) << 16;
  }
  return t;
}
constexpr auto kDecode0 = decodeTable(0), kDecode1 = decodeTable(1), kDecode2 = decodeTable(2),
               kDecode3 = decodeTable(3);

// Decodes `text` (a multiple of 4 long) into out, which may be text itself: every
// group is read before its bytes are written, and writes stay behind the reading.
// Full groups are written a word at a time, so out needs kDecodeSlack bytes beyond
// the result unless it is text itself. Returns the number of bytes written.
constexpr std::size_t kDecodeSlack = 8;

std::size_t decodeBase64(const char* text, std::size_t size, std::uint8_t* out) {
  if (size % 4 != 0) throw FrameError("base64 text length is not a multiple of 4");
  if (size == 0) return 0;
  auto u = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  auto group = [&](std::size_t i) {
    return kDecode0[u(i)] | kDecode1[u(i + 1)] | kDecode2[u(i + 2)] | kDecode3[u(i + 3)];
  };
  const std::size_t full = size - 4;  // the last group may hold padding
  std::size_t i = 0, o = 0;
  std::uint32_t seen = 0;  // every group's bits: a stray character shows above the bytes
  if constexpr (std::endian::native == std::endian::little) {
    // Two groups, six bytes, one eight-byte store; the two bytes past them are
    // overwritten by the next store (or lie in the slack or the text already read).
    for (; i + 8 <= full; i += 8, o += 6) {
      const std::uint32_t a = group(i), b = group(i + 4);
      seen |= a | b;
      const std::uint64_t both = std::uint64_t{a & 0xFFFFFF} | std::uint64_t{b} << 24;
      std::memcpy(out + o, &both, 8);
    }
  }
  for (; i < full; i += 4, o += 3) {
    const std::uint32_t word = group(i);
    seen |= word;
    out[o] = static_cast<std::uint8_t>(word);
    out[o + 1] = static_cast<std::uint8_t>(word >> 8);
    out[o + 2] = static_cast<std::uint8_t>(word >> 16);
  }
  if (seen & 0xFF000000) throw FrameError("the text is not base64");
  const char c2 = text[full + 2], c3 = text[full + 3];
  std::size_t bytes = 3;
  std::uint32_t word = kDecode0[u(full)] | kDecode1[u(full + 1)];
  if (c2 == '=' && c3 == '=') {
    bytes = 1;
  } else if (c3 == '=') {
    bytes = 2;
    word |= kDecode2[u(full + 2)];
  } else {
    word |= kDecode2[u(full + 2)] | kDecode3[u(full + 3)];
  }
  if (word & 0xFF000000) throw FrameError("the text is not base64");
  for (std::size_t k = 0; k < bytes; ++k) out[o + k] = static_cast<std::uint8_t>(word >> (8 * k));
  return o + bytes;
}

}  // namespace

std::span<const std::uint8_t> asBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::size_t MemorySource::read(std::span<std::uint8_t> out) {
  std::size_t n = std::min(out.size(), data_.size() - position_);
  if (n > 0) std::memcpy(out.data(), data_.data() + position_, n);
  position_ += n;
  return n;
}

GzipWriter::GzipWriter(int level, std::size_t expectedInput, std::size_t prefix) : level_(level), prefix_(prefix) {
  in_.reserve(expectedInput);
}

GzipWriter::~GzipWriter() = default;

void GzipWriter::write(std::span<const std::uint8_t> bytes) {
  if (finished_) throw FrameError("the gzip stream is already finished");
  in_.insert(in_.end(), bytes.begin(), bytes.end());
}

Bytes GzipWriter::finish() {
  if (finished_) throw FrameError("the gzip stream is already finished");
  finished_ = true;
  return compress(in_, level_, prefix_);
}

Bytes gzip(std::span<const std::uint8_t> data, int level, std::size_t prefix) { return compress(data, level, prefix); }

Bytes gunzip(std::span<const std::uint8_t> payload, std::size_t maxSize) { return inflateAll<Bytes>(payload, maxSize); }

std::optional<std::size_t> claimedSize(std::span<const std::uint8_t> payload) {
  if (payload.size() < kGzipOverhead) return std::nullopt;
  return readLittleEndian32(payload.data() + payload.size() - 4);
}

std::string base64Encode(std::span<const std::uint8_t> data) {
  std::string out(base64Size(data.size()), '\0');
  encodeBase64(data, out.data());
  return out;
}

Bytes base64Decode(std::string_view text) {
  Bytes out(text.size() / 4 * 3 + kDecodeSlack);
  out.resize(decodeBase64(text.data(), text.size(), out.data()));
  return out;
}

namespace {

// Length of the well-formed UTF-8 sequence at b[i], or 0 when it is not one.
std::size_t sequenceAt(std::span<const std::uint8_t> b, std::size_t i) {
  const std::uint8_t c = b[i];
  std::size_t need;
  std::uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    need = 1;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 2;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 3;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  std::size_t k = 1;
  for (; k <= need && i + k < b.size(); ++k) {
    std::uint8_t cc = b[i + k];
    std::uint8_t l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
    if (cc < l || cc > h) break;
  }
  return k == need + 1 ? k : 0;
}

// The end of the run of ASCII that starts at i, give or take: it stops at a block
// holding a byte above 0x7F, which the caller then steps through.
std::size_t skipAscii(std::span<const std::uint8_t> b, std::size_t i) {
  const std::size_t n = b.size();
  const std::uint8_t* p = b.data();
#if defined(__SSE2__)
  // Four 16-byte loads a step, one test of their union: the scan runs at the speed
  // of the loads. SSE2 is part of every x86-64.
  while (i + 64 <= n) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 16));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 32));
    const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 48));
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, c), _mm_or_si128(d, e))) != 0) break;
    i += 64;
  }
  while (i + 16 <= n) {
    if (_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i))) != 0) break;
    i += 16;
  }
#else
  constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
  while (i + 32 <= n) {
    std::uint64_t w[4];
    std::memcpy(w, p + i, 32);
    if ((w[0] | w[1] | w[2] | w[3]) & kHighBits) break;
    i += 32;
  }
#endif
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  while (i + 8 <= n) {
    std::uint64_t word;
    std::memcpy(&word, p + i, 8);
    if (word & kHigh) break;
    i += 8;
  }
  return i;
}

// Index of the first byte that is not part of well-formed UTF-8, from i on.
std::size_t validUntil(std::span<const std::uint8_t> b, std::size_t i) {
  const std::size_t n = b.size();
  while (i < n) {
    if (b[i] < 0x80) {
      // Runs of ASCII are the common case: skipped a block at a time.
      i = skipAscii(b, i + 1);
      while (i < n && b[i] < 0x80) ++i;
      continue;
    }
    std::size_t length = sequenceAt(b, i);
    if (length == 0) return i;
    i += length;
  }
  return n;
}

}  // namespace

std::string decodeUtf8(std::span<const std::uint8_t> b) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(b.size());
  // Well-formed runs are checked by the fast validator and copied whole; the ill-formed
  // pieces between them are stepped through the one decoder, which replaces each
  // maximal ill-formed piece with one U+FFFD.
  std::size_t i = 0;
  while (true) {
    const std::size_t end = validUntil(b, i);
    out.append(reinterpret_cast<const char*>(b.data() + i), end - i);
    if (end == b.size()) return out;
    const std::string_view rest(reinterpret_cast<const char*>(b.data() + end), b.size() - end);
    std::size_t skipped = 0;
    CodePoints::forEach(rest, [&](std::string_view piece, std::int32_t c) {
      if (c >= 0) return false;
      out += kReplacement;
      skipped += piece.size();
      return true;
    });
    if (skipped == 0) {
      // Never met: both hold surrogates, overlong forms and values past U+10FFFF
      // ill-formed. Should they ever disagree, the byte is replaced, not looped on.
      out += kReplacement;
      skipped = 1;
    }
    i = end + skipped;
  }
}

bool isValidUtf8(std::span<const std::uint8_t> bytes) { return validUntil(bytes, 0) == bytes.size(); }

void writeBigEndian32(std::int32_t value, std::uint8_t* out) {
  auto u = static_cast<std::uint32_t>(value);
  out[0] = static_cast<std::uint8_t>(u >> 24);
  out[1] = static_cast<std::uint8_t>(u >> 16);
  out[2] = static_cast<std::uint8_t>(u >> 8);
  out[3] = static_cast<std::uint8_t>(u);
}

std::int32_t readBigEndian32(const std::uint8_t* in) {
  std::uint32_t u = (std::uint32_t{in[0]} << 24) | (std::uint32_t{in[1]} << 16) | (std::uint32_t{in[2]} << 8) | in[3];
  return static_cast<std::int32_t>(u);
}

Bytes frame(std::span<const std::uint8_t> payload) {
  Bytes out(kPrefixSize + payload.size());
  writeBigEndian32(static_cast<std::int32_t>(payload.size()), out.data());
  if (!payload.empty()) std::memcpy(out.data() + kPrefixSize, payload.data(), payload.size());
  return out;
}

namespace {

// A frame of the gzip of `data`, compressed straight behind its length prefix.
Bytes gzipFrame(std::span<const std::uint8_t> data, int level) {
  Bytes out = compress(data, level, kPrefixSize);
  if (out.size() - kPrefixSize > static_cast<std::size_t>(INT32_MAX))
    throw FrameError("the text is too long for a frame");
  writeBigEndian32(static_cast<std::int32_t>(out.size() - kPrefixSize), out.data());
  return out;
}

}  // namespace

Bytes clientFrame(std::string_view text) {
  // Every size by the quick deflater: its code for base64 is made once, where a
  // general deflater chooses codes for each frame and spends longer on that than on
  // the letters.
  static thread_local QuickDeflater deflater;
  return deflater.base64Frame(text);
}

Bytes serverFrame(std::string_view text, int level) { return gzipFrame(asBytes(text), level); }

std::string clientPayloadBytes(std::span<const std::uint8_t> payload, std::size_t maxSize) {
  // Inflated into the result, then decoded in place: the bytes are shorter than their base64.
  std::string text = inflateAll<std::string>(payload, maxSize);
  text.resize(decodeBase64(text.data(), text.size(), reinterpret_cast<std::uint8_t*>(text.data())));
  return text;
}

std::string clientPayloadText(std::span<const std::uint8_t> payload, std::size_t maxSize) {
  return utf8Text(clientPayloadBytes(payload, maxSize));
}

std::string serverPayloadBytes(std::span<const std::uint8_t> payload, std::size_t maxSize) {
  return inflateAll<std::string>(payload, maxSize);
}

std::string serverPayloadBytes(std::span<const std::uint8_t> payload, std::size_t maxSize, bool& ascii) {
  return inflateAll<std::string>(payload, maxSize, &ascii);
}

std::string serverPayloadText(std::span<const std::uint8_t> payload, std::size_t maxSize) {
  // Inflated straight into the text, which well-formed UTF-8 leaves as it is; ASCII
  // seen on the way needs no check.
  bool ascii = false;
  std::string bytes = serverPayloadBytes(payload, maxSize, ascii);
  return ascii ? std::move(bytes) : utf8Text(std::move(bytes));
}

std::string utf8Text(std::string bytes) {
  if (isValidUtf8(asBytes(bytes))) return bytes;
  return decodeUtf8(asBytes(bytes));
}

void FrameAssembler::append(std::span<const std::uint8_t> bytes) {
  // Drop what has been consumed before growing, so the buffer stays one frame big.
  if (offset_ == buffer_.size()) {
    buffer_.clear();
    offset_ = 0;
  } else if (offset_ > 0 && offset_ >= buffer_.size() / 2) {
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(offset_));
    offset_ = 0;
  }
  // The room a large frame needed goes with it, or every reader that once took one
  // would hold that much for good while it reads only short ones.
  const std::size_t wanted = buffer_.size() + bytes.size();
  if (buffer_.capacity() > kKeptRoom && 4 * wanted < buffer_.capacity()) {
    Bytes smaller;
    smaller.reserve(std::max(wanted, kKeptRoom));
    smaller.assign(buffer_.begin(), buffer_.end());
    buffer_.swap(smaller);
  }
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

std::optional<std::span<const std::uint8_t>> FrameAssembler::nextView() {
  if (buffered() < kPrefixSize) return std::nullopt;
  std::int32_t length = readBigEndian32(buffer_.data() + offset_);
  if (length < 0) throw FrameError("negative frame length " + std::to_string(length));
  if (static_cast<std::size_t>(length) > max_) {
    throw FrameError("frame length " + std::to_string(length) + " is above the cap of " + std::to_string(max_));
  }
  std::size_t total = kPrefixSize + static_cast<std::size_t>(length);
  if (buffered() < total) return std::nullopt;
  std::span<const std::uint8_t> payload(buffer_.data() + offset_ + kPrefixSize, static_cast<std::size_t>(length));
  offset_ += total;
  return payload;
}

std::optional<Bytes> FrameAssembler::next() {
  auto view = nextView();
  if (!view) return std::nullopt;
  return Bytes(view->begin(), view->end());
}

}  // namespace meridian::wire
