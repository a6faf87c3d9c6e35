#include "wire/checksum.h"

#include <libdeflate.h>

#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define MERIDIAN_WIDE_CRC 1
#endif

namespace meridian::wire {
namespace {

// Whether bytes[0, size) are all below 0x80: the union of their high bits.
bool onlyAscii(const std::uint8_t* bytes, std::size_t size) {
  std::uint64_t seen = 0;
  std::size_t i = 0;
  for (; i + 32 <= size; i += 32) {
    std::uint64_t w[4];
    std::memcpy(w, bytes + i, 32);
    seen |= w[0] | w[1] | w[2] | w[3];
  }
  for (; i + 8 <= size; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, bytes + i, 8);
    seen |= w;
  }
  for (; i < size; ++i) seen |= bytes[i];
  return (seen & 0x8080808080808080ull) == 0;
}

#ifdef MERIDIAN_WIDE_CRC

// The CRC is folded as in Intel's "Fast CRC Computation for Generic Polynomials Using
// PCLMULQDQ": four 512-bit accumulators, each 128-bit lane carried forward over 2048
// bits by a carry-less multiply with x^(2048+32) and x^(2048-32) mod P (bit-reflected),
// then the lanes folded into one and Barrett-reduced to 32 bits. libdeflate's CRC
// folds 128 bits at a time: on a 64 KiB text it was a tenth of the inflating.
#define MERIDIAN_WIDE_TARGET __attribute__((target("avx512f,avx512bw,vpclmulqdq,pclmul,sse4.1")))

// Carry-less fold constants {x^(d+32), x^(d-32)} mod P for a distance of d bits.
constexpr std::uint64_t kFold2048[] = {0x11542778aull, 0x1322d1430ull};
constexpr std::uint64_t kFold512[] = {0x154442bd4ull, 0x1c6e41596ull};
constexpr std::uint64_t kFold384[] = {0x03db1ecdcull, 0x174359406ull};
constexpr std::uint64_t kFold256[] = {0x0f1da05aaull, 0x15a546366ull};
constexpr std::uint64_t kFold128[] = {0x1751997d0ull, 0x0ccaa009eull};
constexpr std::uint64_t kFold64 = 0x163cd6124ull;
// The polynomial (bit-reflected, 33 bits) and floor(x^64 / P), for the last reduction.
constexpr std::uint64_t kPolynomial = 0x1db710641ull, kBarrett = 0x1f7011641ull;

MERIDIAN_WIDE_TARGET inline __m512i wideConstant(const std::uint64_t (&k)[2]) {
  const auto low = static_cast<long long>(k[0]), high = static_cast<long long>(k[1]);
  return _mm512_set_epi64(high, low, high, low, high, low, high, low);
}

MERIDIAN_WIDE_TARGET inline __m128i laneConstant(const std::uint64_t (&k)[2]) {
  return _mm_set_epi64x(static_cast<long long>(k[1]), static_cast<long long>(k[0]));
}

MERIDIAN_WIDE_TARGET inline __m512i load(const std::uint8_t* at) { return _mm512_loadu_si512(at); }

// x carried forward by the distance of k, added to next.
MERIDIAN_WIDE_TARGET inline __m512i foldWide(__m512i x, __m512i k, __m512i next) {
  return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(x, k, 0x00), _mm512_clmulepi64_epi128(x, k, 0x11), next,
                                   0x96);
}

MERIDIAN_WIDE_TARGET inline __m128i foldLane(__m128i x, __m128i k) {
  return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11));
}

// Needs size >= 256. Returns the CRC (not inverted) of what it read and leaves fewer
// than 16 bytes, at bytes + size - *rest, to the caller.
MERIDIAN_WIDE_TARGET ChecksumAndAscii foldedCrc(std::uint32_t crc, const std::uint8_t* p, std::size_t n,
                                                std::size_t* rest) {
  __m512i z0 = load(p), z1 = load(p + 64), z2 = load(p + 128), z3 = load(p + 192);
  __m512i seen = _mm512_or_si512(_mm512_or_si512(z0, z1), _mm512_or_si512(z2, z3));
  z0 = _mm512_xor_si512(z0, _mm512_zextsi128_si512(_mm_cvtsi32_si128(static_cast<int>(~crc))));
  p += 256;
  n -= 256;
  const __m512i k2048 = wideConstant(kFold2048);
  for (; n >= 256; p += 256, n -= 256) {
    const __m512i d0 = load(p), d1 = load(p + 64), d2 = load(p + 128), d3 = load(p + 192);
    seen = _mm512_or_si512(seen, _mm512_ternarylogic_epi64(d0, d1, _mm512_or_si512(d2, d3), 0xFE));
    z0 = foldWide(z0, k2048, d0);
    z1 = foldWide(z1, k2048, d1);
    z2 = foldWide(z2, k2048, d2);
    z3 = foldWide(z3, k2048, d3);
  }
  const __m512i k512 = wideConstant(kFold512);
  __m512i z = foldWide(foldWide(foldWide(z0, k512, z1), k512, z2), k512, z3);
  for (; n >= 64; p += 64, n -= 64) {
    const __m512i d = load(p);
    seen = _mm512_or_si512(seen, d);
    z = foldWide(z, k512, d);
  }
  // The four lanes into one, the first carried furthest.
  alignas(64) __m128i lanes[4];
  _mm512_store_si512(lanes, z);
  const __m128i k128 = laneConstant(kFold128);
  __m128i x = _mm_xor_si128(
      _mm_xor_si128(foldLane(lanes[0], laneConstant(kFold384)), foldLane(lanes[1], laneConstant(kFold256))),
      _mm_xor_si128(foldLane(lanes[2], k128), lanes[3]));
  __m128i seenLane = _mm_setzero_si128();
  for (; n >= 16; p += 16, n -= 16) {
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    seenLane = _mm_or_si128(seenLane, d);
    x = _mm_xor_si128(foldLane(x, k128), d);
  }
  // 128 bits to 64, to 32, then the remainder by Barrett's reduction.
  const __m128i low32 = _mm_setr_epi32(-1, 0, -1, 0);
  x = _mm_xor_si128(_mm_srli_si128(x, 8), _mm_clmulepi64_si128(x, k128, 0x10));
  const __m128i k64 = _mm_set_epi64x(0, static_cast<long long>(kFold64));
  x = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x, low32), k64, 0x00), _mm_srli_si128(x, 4));
  const __m128i barrett = _mm_set_epi64x(static_cast<long long>(kBarrett), static_cast<long long>(kPolynomial));
  __m128i q = _mm_clmulepi64_si128(_mm_and_si128(x, low32), barrett, 0x10);
  q = _mm_clmulepi64_si128(_mm_and_si128(q, low32), barrett, 0x00);
  x = _mm_xor_si128(x, q);
  *rest = n;
  const bool ascii =
      _mm512_test_epi8_mask(seen, _mm512_set1_epi8(static_cast<char>(0x80))) == 0 && _mm_movemask_epi8(seenLane) == 0;
  return {~static_cast<std::uint32_t>(_mm_extract_epi32(x, 1)), ascii};
}

bool wideCrcRuns() {
  static const bool runs = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                           __builtin_cpu_supports("vpclmulqdq") && __builtin_cpu_supports("pclmul") &&
                           __builtin_cpu_supports("sse4.1");
  return runs;
}

#endif

}  // namespace

ChecksumAndAscii crc32AndAscii(std::uint32_t crc, const std::uint8_t* bytes, std::size_t size) {
#ifdef MERIDIAN_WIDE_CRC
  // Below a few hundred bytes the set-up and the final reduction outweigh the folding.
  if (size >= 256 && wideCrcRuns()) {
    std::size_t rest = 0;
    ChecksumAndAscii folded = foldedCrc(crc, bytes, size, &rest);
    const std::uint8_t* tail = bytes + size - rest;
    folded.crc = static_cast<std::uint32_t>(libdeflate_crc32(folded.crc, tail, rest));
    folded.ascii = folded.ascii && onlyAscii(tail, rest);
    return folded;
  }
#endif
  return {static_cast<std::uint32_t>(libdeflate_crc32(crc, bytes, size)), onlyAscii(bytes, size)};
}

}  // namespace meridian::wire
