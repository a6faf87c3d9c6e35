#pragma once
// Byte chunks as a TLS stream might deliver them, read from a fuzz input so that the
// fuzzer chooses the chunk edges: each chunk is a length, then that many bytes. A
// length byte below 0x80 is the length itself; one with the top bit set is the high
// part of a 15-bit length whose low byte follows. A length of 0 gives no chunk (reads
// never deliver an empty one); a length past the input's end takes what is left.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace meridian::fuzz {

using Chunk = std::vector<std::uint8_t>;

inline std::vector<Chunk> readChunks(const std::uint8_t* data, std::size_t size) {
  std::vector<Chunk> chunks;
  std::size_t at = 0;
  while (at < size) {
    std::size_t length = data[at++];
    if (length & 0x80) {
      if (at == size) break;
      length = (length & 0x7F) << 8 | data[at++];
    }
    if (length > size - at) length = size - at;
    if (length > 0) chunks.emplace_back(data + at, data + at + length);
    at += length;
  }
  return chunks;
}

// The chunks one after the other: the stream they cut.
inline Chunk joinChunks(const std::vector<Chunk>& chunks) {
  Chunk out;
  for (const Chunk& c : chunks) out.insert(out.end(), c.begin(), c.end());
  return out;
}

}  // namespace meridian::fuzz
