#include "server/store/password_hash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <vector>

#include "wire/framing.h"
#include "wire/text.h"

namespace meridian::server::store {
namespace {

constexpr std::string_view kScheme = "pbkdf2-sha256";
constexpr std::size_t kSaltSize = 16;
constexpr std::size_t kKeySize = 32;
// Bounds the rounds read from a stored hash too, so a damaged number cannot keep a thread busy
// without end.
constexpr int kMaxIterations = 10'000'000;

std::vector<std::uint8_t> derive(std::string_view secret, const std::vector<std::uint8_t>& salt, int iterations,
                                 std::size_t size) {
  std::vector<std::uint8_t> key(size);
  if (PKCS5_PBKDF2_HMAC(secret.data(), static_cast<int>(secret.size()), salt.data(), static_cast<int>(salt.size()),
                        iterations, EVP_sha256(), static_cast<int>(size), key.data()) != 1) {
    throw std::runtime_error("PBKDF2 failed");
  }
  return key;
}

// Empty pieces are kept: "a$$b" gives "a", "" and "b". Base64 has no '$', so a well-formed hash
// gives exactly four. The views point into s and must not outlive it.
std::vector<std::string_view> parts(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (true) {
    std::size_t end = s.find('$', start);
    out.push_back(s.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return out;
    start = end + 1;
  }
}

}  // namespace

std::string hashPassword(std::string_view secret, int iterations) {
  if (iterations < 1 || iterations > kMaxIterations) throw std::invalid_argument("iteration count out of range");
  std::vector<std::uint8_t> salt(kSaltSize);
  if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1) throw std::runtime_error("no random salt");
  auto key = derive(secret, salt, iterations, kKeySize);
  std::string out(kScheme);
  out += '$';
  out += std::to_string(iterations);
  out += '$';
  out += wire::base64Encode(salt);
  out += '$';
  out += wire::base64Encode(key);
  OPENSSL_cleanse(key.data(), key.size());
  return out;
}

bool verifyPassword(std::string_view secret, std::string_view stored) {
  auto p = parts(stored);
  if (p.size() != 4 || p[0] != kScheme) return false;
  try {
    int iterations = text::parseInt32(p[1]);
    if (iterations < 1 || iterations > kMaxIterations) return false;
    wire::Bytes salt = wire::base64Decode(p[2]);
    wire::Bytes expected = wire::base64Decode(p[3]);
    if (salt.empty() || expected.empty()) return false;
    // Deriving as many bytes as the stored key has keeps both buffers equally long for the
    // comparison.
    auto key = derive(secret, salt, iterations, expected.size());
    bool same = CRYPTO_memcmp(key.data(), expected.data(), key.size()) == 0;
    OPENSSL_cleanse(key.data(), key.size());
    return same;
  } catch (const text::ParseError&) {
    return false;
  } catch (const wire::FrameError&) {
    return false;
  }
}

bool verifyNothing(std::string_view secret, int iterations) {
  static const std::vector<std::uint8_t> kSalt(kSaltSize, 0x5A);
  // The count is clamped where hashPassword would throw: 0 runs one round.
  auto key = derive(secret, kSalt, std::max(1, std::min(iterations, kMaxIterations)), kKeySize);
  OPENSSL_cleanse(key.data(), key.size());
  return false;
}

bool isDigest(std::string_view text) {
  if (text.size() != 40) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace meridian::server::store
