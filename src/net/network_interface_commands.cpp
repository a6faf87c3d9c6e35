// The outgoing commands: each builds its exact text and appends it to the send
// queue. None of them waits for an answer or logs what it sends: LOGIN and
// ACCOUNTCREATION carry the password digest. The entry screens' requests, which also
// show the busy indicator, are in entry/entry_commands.cpp.

#include <openssl/evp.h>

#include <stdexcept>
#include <utility>

#include "net/client_socket_thread.h"
#include "net/network_interface.h"
#include "wire/message_forms.h"
#include "wire/text.h"

namespace meridian {
namespace {

// Gives two lower-case digits per byte, high half first, so the byte 0xAF becomes "af"; MD5's 16
// bytes make 32 characters and SHA-1's 20 make 40. A failed digest throws, and as the digest is
// computed while a command's text is being built, that command is then neither queued nor followed
// by the busy indicator.
std::string hexDigest(const EVP_MD* kind, const std::string& input) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(input.data(), input.size(), digest, &length, kind, nullptr) != 1) {
    throw std::runtime_error("the digest could not be computed");
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * length);
  for (unsigned int i = 0; i < length; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 0x0F];
  }
  if (out.size() < 32) out.insert(0, 32 - out.size(), '0');
  return out;
}

}  // namespace

std::string NetworkInterface::md5(const std::string& strToEncrypt) { return hexDigest(EVP_md5(), strToEncrypt); }

std::string NetworkInterface::sha1(const std::string& strToEncrypt) { return hexDigest(EVP_sha1(), strToEncrypt); }

std::string NetworkInterface::passwordDigest(const std::string& password) {
  // Read from the inside out: SHA-1, MD5 three times, SHA-1. Each step hashes the hex text of the
  // one before, not its raw bytes, so the lengths run 40, 32, 32, 32, 40, and changing the letter
  // case in hexDigest would change the result.
  return sha1(md5(md5(md5(sha1(password)))));
}

void NetworkInterface::doServerTargetSelectionUpdate(const std::string& targetData) {
  ClientSocketThread::SendEnQueue(std::string(wire::keyword::kPlayerTargetSelect) + " " + targetData);
}

void NetworkInterface::doServerLocationUpdate(std::string locString) {
  ClientSocketThread::SendEnQueue(std::move(locString));
}

void NetworkInterface::doPlayerAttackMessage(const std::string& msg) { ClientSocketThread::SendEnQueue(msg); }

void NetworkInterface::sendLevelRequest(std::int32_t str, std::int32_t agi, std::int32_t mnd, std::int32_t vit) {
  ClientSocketThread::SendEnQueue(std::string(wire::keyword::kLevelMePlease) + "  " + text::formatInt(str) + " " +
                                  text::formatInt(agi) + " " + text::formatInt(mnd) + " " + text::formatInt(vit) + " ");
}

void NetworkInterface::PingReply() {
  ClientSocketThread::SendEnQueue(std::string(wire::keyword::kPong) + " " + std::string(wire::keyword::kPing));
}

void NetworkInterface::sendDebug(const std::string& msg) {
  ClientSocketThread::SendEnQueue(std::string(wire::keyword::kDebug) + " " + msg);
}

}  // namespace meridian
