#pragma once
// The CRC-32 of gzip (RFC 1952) over inflated bytes, and in the same pass whether they
// are all ASCII: the frame reader reads the text once for both, and a text of ASCII
// needs no further UTF-8 check.

#include <cstddef>
#include <cstdint>

namespace meridian::wire {

struct ChecksumAndAscii {
  std::uint32_t crc = 0;
  bool ascii = false;
};

// The CRC-32 of bytes[0, size) continuing from `crc` (0 to start), as zlib's crc32
// and libdeflate_crc32 compute it, and whether every byte is below 0x80.
ChecksumAndAscii crc32AndAscii(std::uint32_t crc, const std::uint8_t* bytes, std::size_t size);

}  // namespace meridian::wire
