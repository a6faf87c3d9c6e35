#pragma once
// What the two frame writers' fuzz targets share: their input's form and zlib, the
// reference every frame is held to.
//
// The input: a first byte whose top bit starts the writer's positions 2^32 - 1 - k
// (k the low seven bits and the next byte), so that the count wraps within a few
// frames; without it the positions start at the byte itself. Then the texts,
// separated by 0xFF; each text's first byte is a key XORed into the rest, so that a
// text may hold any byte (key 0: the bytes as they are).

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <span>
#include <string>
#include <string_view>

#include "wire/framing.h"

namespace fuzzing {

// The payload after a frame's length prefix, or why the prefix is wrong.
inline const char* payloadOf(const meridian::wire::Bytes& frame, std::span<const std::uint8_t>& payload) {
  namespace wire = meridian::wire;
  if (frame.size() < wire::kPrefixSize) return "a frame shorter than its prefix";
  const std::int32_t length = wire::readBigEndian32(frame.data());
  if (length < 0 || static_cast<std::size_t>(length) != frame.size() - wire::kPrefixSize)
    return "a length prefix other than the payload's size";
  payload = std::span(frame).subspan(wire::kPrefixSize);
  return nullptr;
}

// Whether zlib reads the payload as exactly one gzip member holding `expected`.
inline bool zlibReads(std::span<const std::uint8_t> payload, const std::string& expected) {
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

// The first position the input asks for, and then each of its texts in order, to
// `check(writer, text)`, the writer made by `start(first)` and the key applied.
template <class Start, class Check>
void forEachText(const std::uint8_t* data, std::size_t size, Start start, Check check) {
  constexpr char kSeparator = static_cast<char>(0xFF);
  if (size == 0) return;
  std::size_t at = 1;
  std::uint32_t first = data[0];
  if (data[0] & 0x80) {
    std::uint32_t k = data[0] & 0x7Fu;
    if (at < size) k = k << 8 | data[at++];
    first = std::numeric_limits<std::uint32_t>::max() - k;
  }
  auto writer = start(first);
  std::string text;
  while (at <= size) {
    const std::string_view rest(reinterpret_cast<const char*>(data + at), size - at);
    const std::size_t end = std::min(rest.find(kSeparator), rest.size());
    text.clear();
    if (end > 0) {
      const char key = rest[0];
      for (std::size_t i = 1; i < end; ++i) text += static_cast<char>(rest[i] ^ key);
    }
    check(writer, text);
    at += end + 1;
  }
}

}  // namespace fuzzing
