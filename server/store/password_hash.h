#pragma once
// What the server keeps of a password: a salted PBKDF2-HMAC-SHA256 of the digest the
// client sends, never the digest itself. Stored as
//   "pbkdf2-sha256$<iterations>$<salt, base64>$<key, base64>"
// so that older hashes keep verifying when the iteration count setting changes.

#include <string>
#include <string_view>

namespace meridian::server::store {

// A new hash of `secret` with a fresh 16-byte random salt.
std::string hashPassword(std::string_view secret, int iterations);

// Whether `secret` matches `stored`, compared in constant time. A malformed stored
// text verifies nothing.
bool verifyPassword(std::string_view secret, std::string_view stored);

// Spends the same work as a verification against a hash of `iterations` rounds and
// returns false: refusing an unknown name costs as long as refusing a wrong password.
bool verifyNothing(std::string_view secret, int iterations);

// The client's digest: 40 lower-case hexadecimal characters.
bool isDigest(std::string_view text);

}  // namespace meridian::server::store
