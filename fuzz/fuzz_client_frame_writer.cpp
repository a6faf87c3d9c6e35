// The quick deflater's client frames over arbitrary texts, several to one deflater so
// that its table of earlier frames is in play, read back by zlib (every gzip reader
// must take them), which must give exactly the text's base64, and by the server's
// reading of a client frame, which must give the text byte for byte.
//
// The input: a first byte whose top bit starts the deflater's positions 2^32 - 1 - k
// (k the low seven bits and the next byte), so that the count wraps within a few
// frames; without it the positions start at the byte itself. Then the texts,
// separated by 0xFF; each text's first byte is a key XORed into the rest, so that a
// text may hold any byte (key 0: the bytes as they are), and a text may be repeated
// (its second byte's low bits, times 2^k) to reach the long matches and the window.

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <span>
#include <string>
#include <string_view>

#include "wire/framing.h"
#include "wire/quick_deflate.h"

namespace {

namespace wire = meridian::wire;

constexpr std::uint8_t kSeparator = 0xFF;

[[noreturn]] void fail(const char* what, std::size_t textSize) {
  std::fprintf(stderr, "client frame writer: %s (a text of %zu bytes)\n", what, textSize);
  std::abort();
}

// The content zlib reads from the payload as exactly one gzip member, or none.
bool zlibReads(std::span<const std::uint8_t> payload, const std::string& expected) {
  z_stream z{};
  if (inflateInit2(&z, 15 + 16) != Z_OK) std::abort();
  std::string out(expected.size() + 1, '\0');  // room for one byte too many
  z.next_in = const_cast<Bytef*>(payload.data());
  z.avail_in = static_cast<uInt>(payload.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = inflate(&z, Z_FINISH);
  out.resize(out.size() - z.avail_out);
  const bool whole = rc == Z_STREAM_END && z.avail_in == 0;
  inflateEnd(&z);
  return whole && out == expected;
}

void check(wire::QuickDeflater& deflater, const std::string& text) {
  const wire::Bytes frame = deflater.base64Frame(text);
  if (frame.size() < wire::kPrefixSize) fail("a frame shorter than its prefix", text.size());
  const std::int32_t length = wire::readBigEndian32(frame.data());
  if (length < 0 || static_cast<std::size_t>(length) != frame.size() - wire::kPrefixSize)
    fail("a length prefix other than the payload's size", text.size());
  const auto payload = std::span(frame).subspan(wire::kPrefixSize);
  const std::string base64 = wire::base64Encode(wire::asBytes(text));
  if (!zlibReads(payload, base64)) fail("zlib does not read the text's base64", text.size());
  if (payload.size() > base64.size() + 64) fail("a payload longer than the base64 and a header", text.size());
  std::string back;
  try {
    back = wire::clientPayloadBytes(payload);
  } catch (const wire::FrameError& e) {
    std::fprintf(stderr, "client frame writer: %s\n", e.what());
    fail("the server's reader refuses the frame", text.size());
  }
  if (back != text) fail("the server reads another text", text.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::size_t at = 1;
  std::uint32_t first = data[0];
  if (data[0] & 0x80) {
    std::uint32_t k = data[0] & 0x7Fu;
    if (at < size) k = k << 8 | data[at++];
    first = std::numeric_limits<std::uint32_t>::max() - k;
  }
  wire::QuickDeflater deflater(first);
  std::string text;
  while (at <= size) {
    const std::string_view rest(reinterpret_cast<const char*>(data + at), size - at);
    const std::size_t end = std::min(rest.find(static_cast<char>(kSeparator)), rest.size());
    text.clear();
    if (end > 0) {
      const auto key = static_cast<char>(rest[0]);
      for (std::size_t i = 1; i < end; ++i) text += static_cast<char>(rest[i] ^ key);
      // Up to 2^15 copies, kept under 64 KiB of text.
      const unsigned doublings = end > 1 ? static_cast<unsigned char>(rest[1]) & 15 : 0;
      for (unsigned d = 0; d < doublings && !text.empty() && text.size() * 2 <= 65536; ++d) text += text;
    }
    check(deflater, text);
    at += end + 1;
  }
  return 0;
}
