#include "server/net/certificate_authority.h"

#include <arpa/inet.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>

namespace meridian::server {
namespace {

template <class T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using ExtPtr = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION, X509_EXTENSION_free>>;

// Reports the oldest entry in OpenSSL's per-thread error queue, then empties the queue so that
// leftovers are not blamed for a later failure. With nothing queued, the message is `what` alone.
[[noreturn]] void fail(const std::string& what) {
  unsigned long code = ERR_get_error();
  char buf[256] = "";
  if (code) ERR_error_string_n(code, buf, sizeof buf);
  ERR_clear_error();
  throw std::runtime_error(what + (code ? std::string(": ") + buf : std::string()));
}

KeyPtr newKey() {
  KeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  if (!key) fail("could not generate a key");
  return key;
}

std::string toPem(X509* cert) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_X509(bio.get(), cert) != 1) fail("could not write a certificate");
  char* data = nullptr;
  // The bytes behind data belong to the BIO and go with it on return, so they are copied into the
  // string.
  long n = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(n));
}

std::string toPem(EVP_PKEY* key) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  // No cipher or passphrase is given, so the PEM text holds the key unencrypted and readKey can
  // load it without asking for one.
  if (!bio || PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    fail("could not write a private key");
  }
  char* data = nullptr;
  long n = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(n));
}

CertPtr readCert(const std::string& pem) {
  // The BIO reads straight from pem without copying, so pem has to stay alive until the parse
  // below is done.
  BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  CertPtr cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
  if (!cert) fail("not a PEM certificate");
  return cert;
}

KeyPtr readKey(const std::string& pem) {
  BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  KeyPtr key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
  if (!key) fail("not a PEM private key");
  return key;
}

// The context tells OpenSSL which certificates a value refers to: "hash" is computed from the
// public key of cert, and "keyid:always" takes the key identifier of issuer. The public key must
// therefore be set before this is called. X509_add_ext stores a copy, so ext is still freed here.
void addExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  ExtPtr ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str()));
  if (!ext || X509_add_ext(cert, ext.get(), -1) != 1) fail("could not add certificate extension " + value);
}

CertPtr newCertificate(EVP_PKEY* subjectKey, const std::string& commonName, int validDays, int startDaysAgo) {
  CertPtr cert(X509_new());
  if (!cert) fail("could not create a certificate");
  X509_set_version(cert.get(), 2);
  unsigned char serial[16];
  if (RAND_bytes(serial, sizeof serial) != 1) fail("no random bytes for a serial number");
  serial[0] &= 0x7F;  // a positive serial
  BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
  BN_free(bn);
  // An hour of slack for clocks that disagree a little.
  constexpr long kDay = 24 * 3600;
  const long start = -static_cast<long>(startDaysAgo) * kDay;
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), start - 3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), start + static_cast<long>(validDays) * kDay);
  X509_set_pubkey(cert.get(), subjectKey);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Meridian"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(commonName.c_str()), -1,
                             -1, 0);
  return cert;
}

// Accepts address literals and looks nothing up. The 16 bytes hold the longer of the two forms,
// IPv6.
bool isIpAddress(const std::string& text) {
  unsigned char buf[16];
  return inet_pton(AF_INET, text.c_str(), buf) == 1 || inet_pton(AF_INET6, text.c_str(), buf) == 1;
}

}  // namespace

CertificateAuthority CertificateAuthority::generate(const std::string& commonName, int validDays) {
  KeyPtr key = newKey();
  CertPtr cert = newCertificate(key.get(), commonName, validDays, 0);
  // Issuer and subject being the same name is what makes this a self-signed root.
  X509_set_issuer_name(cert.get(), X509_get_subject_name(cert.get()));
  addExtension(cert.get(), cert.get(), NID_basic_constraints, "critical,CA:TRUE");
  addExtension(cert.get(), cert.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
  // Server certificates point back to this identifier through their authority key identifier.
  addExtension(cert.get(), cert.get(), NID_subject_key_identifier, "hash");
  if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0) fail("could not sign the CA certificate");
  return CertificateAuthority({toPem(cert.get()), toPem(key.get())});
}

CertificateAuthority CertificateAuthority::fromPem(const std::string& certificatePem,
                                                   const std::string& privateKeyPem) {
  CertPtr cert = readCert(certificatePem);
  KeyPtr key = readKey(privateKeyPem);
  if (X509_check_private_key(cert.get(), key.get()) != 1) fail("the key does not belong to the certificate");
  return CertificateAuthority({certificatePem, privateKeyPem});
}

PemCredentials CertificateAuthority::issueServerCertificate(const std::string& hostName, int validDays,
                                                            int startDaysAgo) const {
  CertPtr caCert = readCert(pem_.certificatePem);
  KeyPtr caKey = readKey(pem_.privateKeyPem);
  KeyPtr key = newKey();
  CertPtr cert = newCertificate(key.get(), hostName, validDays, startDaysAgo);
  // Verification finds the signer by name, so the issuer has to be the CA's subject exactly.
  X509_set_issuer_name(cert.get(), X509_get_subject_name(caCert.get()));
  addExtension(cert.get(), caCert.get(), NID_basic_constraints, "critical,CA:FALSE");
  addExtension(cert.get(), caCert.get(), NID_key_usage, "critical,digitalSignature,keyEncipherment");
  addExtension(cert.get(), caCert.get(), NID_ext_key_usage, "serverAuth");
  addExtension(cert.get(), caCert.get(), NID_subject_key_identifier, "hash");
  addExtension(cert.get(), caCert.get(), NID_authority_key_identifier, "keyid:always");
  addExtension(cert.get(), caCert.get(), NID_subject_alt_name, (isIpAddress(hostName) ? "IP:" : "DNS:") + hostName);
  if (X509_sign(cert.get(), caKey.get(), EVP_sha256()) == 0) fail("could not sign the server certificate");
  return {toPem(cert.get()), toPem(key.get())};
}

// A CA that does not parse throws, since nothing can be judged without it; a missing or damaged
// server certificate or key just gives false.
bool CertificateAuthority::hasIssued(const PemCredentials& server, const std::string& hostName, int marginDays) const {
  CertPtr caCert = readCert(pem_.certificatePem);
  CertPtr cert;
  KeyPtr key;
  try {
    cert = readCert(server.certificatePem);
    key = readKey(server.privateKeyPem);
  } catch (const std::runtime_error&) {
    return false;
  }
  if (X509_check_private_key(cert.get(), key.get()) != 1) {
    // The mismatch left an entry in the error queue, which a later fail would otherwise report as
    // its own cause.
    ERR_clear_error();
    return false;
  }
  int days = 0, seconds = 0;
  // Counts whole days from now (the null time) to the end: with 29 days and 23 hours left, days is
  // 29 and a margin of 30 is not met. With a margin of 0, a certificate that ended less than a day
  // ago passes here and is turned down by the verification below.
  if (ASN1_TIME_diff(&days, &seconds, nullptr, X509_get0_notAfter(cert.get())) != 1 || days < marginDays) return false;

  using StorePtr = std::unique_ptr<X509_STORE, Deleter<X509_STORE, X509_STORE_free>>;
  using ContextPtr = std::unique_ptr<X509_STORE_CTX, Deleter<X509_STORE_CTX, X509_STORE_CTX_free>>;
  StorePtr store(X509_STORE_new());
  ContextPtr ctx(X509_STORE_CTX_new());
  // The store takes its own reference to caCert. No intermediates are passed, so the certificate
  // must be signed by this CA directly.
  if (!store || !ctx || X509_STORE_add_cert(store.get(), caCert.get()) != 1 ||
      X509_STORE_CTX_init(ctx.get(), store.get(), cert.get(), nullptr) != 1) {
    fail("could not set up a certificate check");
  }
  // The parameters belong to ctx. Name and purpose must be set before X509_verify_cert, which then
  // checks them along with the signature and dates.
  X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(ctx.get());
  if (isIpAddress(hostName)) {
    X509_VERIFY_PARAM_set1_ip_asc(param, hostName.c_str());
  } else {
    X509_VERIFY_PARAM_set1_host(param, hostName.c_str(), hostName.size());
  }
  X509_VERIFY_PARAM_set_purpose(param, X509_PURPOSE_SSL_SERVER);
  bool ok = X509_verify_cert(ctx.get()) == 1;
  ERR_clear_error();
  return ok;
}

}  // namespace meridian::server
