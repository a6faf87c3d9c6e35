#include "wire/checksum.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

namespace meridian::wire {
namespace {

std::uint32_t zlibCrc(std::uint32_t crc, const std::uint8_t* bytes, std::size_t size) {
  return static_cast<std::uint32_t>(crc32(crc, bytes, static_cast<uInt>(size)));
}

// Every length through the sizes where the folding's steps change (256, 64 and 16
// bytes at a time, then a tail), at offsets that leave the loads unaligned, against
// zlib's CRC; a CRC continued from another must be that of the two joined.
TEST(Checksum, CrcIsZlibsAtEveryLengthAndOffset) {
  std::mt19937 random(7);
  std::vector<std::uint8_t> bytes(70000);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  for (std::size_t offset : {0u, 1u, 13u}) {
    for (std::size_t size = 0; size <= 1100; ++size) {
      ASSERT_EQ(crc32AndAscii(0, bytes.data() + offset, size).crc, zlibCrc(0, bytes.data() + offset, size))
          << size << " from " << offset;
    }
    for (std::size_t size : {4096u, 65536u, 65536u + 255u}) {
      EXPECT_EQ(crc32AndAscii(0, bytes.data() + offset, size).crc, zlibCrc(0, bytes.data() + offset, size)) << size;
    }
  }
  const std::uint32_t first = crc32AndAscii(0, bytes.data(), 1000).crc;
  EXPECT_EQ(crc32AndAscii(first, bytes.data() + 1000, 3000).crc, zlibCrc(0, bytes.data(), 4000));
}

// One byte above 0x7F anywhere in an ASCII text, whichever step of the pass reads it.
TEST(Checksum, AsciiIsTheAbsenceOfAnyHighBit) {
  std::vector<std::uint8_t> text(700, 'a');
  EXPECT_TRUE(crc32AndAscii(0, text.data(), text.size()).ascii);
  EXPECT_TRUE(crc32AndAscii(0, text.data(), 0).ascii);
  for (std::size_t size : {5u, 300u, 700u}) {
    for (std::size_t at = 0; at < size; ++at) {
      for (std::uint8_t high : {std::uint8_t{0x80}, std::uint8_t{0xFF}}) {
        text[at] = high;
        const ChecksumAndAscii check = crc32AndAscii(0, text.data(), size);
        ASSERT_FALSE(check.ascii) << size << " at " << at;
        ASSERT_EQ(check.crc, zlibCrc(0, text.data(), size)) << size << " at " << at;
        text[at] = 'a';
      }
    }
  }
}

}  // namespace
}  // namespace meridian::wire
