#pragma once
// A private certificate authority: the development server makes one on first start
// (clients trust its certificate) and issues its own server certificate from it.
// Tests use it to make the certificates of their TLS peers.

#include <string>

namespace meridian::server {

struct PemCredentials {
  std::string certificatePem;
  std::string privateKeyPem;
};

class CertificateAuthority {
 public:
  // A new self-signed CA with a fresh P-256 key.
  static CertificateAuthority generate(const std::string& commonName, int validDays = 3650);
  // Throws std::runtime_error when the PEM texts do not hold a certificate and its key.
  static CertificateAuthority fromPem(const std::string& certificatePem, const std::string& privateKeyPem);

  // A server certificate for hostName, signed by this CA: the name goes into the
  // subject and the subject alternative names (as an IP address when it is one).
  // It is valid for validDays from startDaysAgo days before now (so a test can make
  // one that has run out).
  PemCredentials issueServerCertificate(const std::string& hostName, int validDays = 825, int startDaysAgo = 0) const;

  // Whether `server` is a certificate this CA signed, valid for at least `marginDays`
  // more days, naming `hostName`, with the private key that belongs to it.
  bool hasIssued(const PemCredentials& server, const std::string& hostName, int marginDays = 30) const;

  const PemCredentials& pem() const { return pem_; }

 private:
  explicit CertificateAuthority(PemCredentials pem) : pem_(std::move(pem)) {}
  PemCredentials pem_;
};

}  // namespace meridian::server
