/*
 * Issues certificates from throwaway authorities and checks them with OpenSSL's own chain and host
 * name verification, not by looking at their fields. A check passes when the issuing authority is
 * the trusted root and the name matches.
 */
#include "server/net/certificate_authority.h"

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <memory>

namespace meridian::server {
namespace {

X509* parse(const std::string& pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  // Gives null for text that holds no certificate; otherwise the caller owns the result. The BIO
  // reads the string in place, so it is freed before the string can go.
  X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  return cert;
}

// Whether `leaf` chains to `root` and names `host`, as a TLS client checks it.
bool verifies(const std::string& rootPem, const std::string& leafPem, const std::string& host) {
  X509* root = parse(rootPem);
  X509* leaf = parse(leafPem);
  X509_STORE* store = X509_STORE_new();
  // The store takes its own reference, so root still has to be freed below.
  X509_STORE_add_cert(store, root);
  X509_STORE_CTX* ctx = X509_STORE_CTX_new();
  X509_STORE_CTX_init(ctx, store, leaf, nullptr);
  // Must follow the init call, which sets up the parameters that the host is written to.
  X509_VERIFY_PARAM_set1_host(X509_STORE_CTX_get0_param(ctx), host.c_str(), host.size());
  bool ok = X509_verify_cert(ctx) == 1;
  X509_STORE_CTX_free(ctx);
  X509_STORE_free(store);
  X509_free(leaf);
  X509_free(root);
  return ok;
}

TEST(CertificateAuthority, IssuedCertificatesChainToTheirAuthorityAndNameTheHost) {
  CertificateAuthority ca = CertificateAuthority::generate("Meridian test CA");
  CertificateAuthority stranger = CertificateAuthority::generate("Somebody else");
  PemCredentials server = ca.issueServerCertificate("game.test");
  // The three checks differ in one input at a time: a full match, another host, another root.
  EXPECT_TRUE(verifies(ca.pem().certificatePem, server.certificatePem, "game.test"));
  EXPECT_FALSE(verifies(ca.pem().certificatePem, server.certificatePem, "other.test"));
  EXPECT_FALSE(verifies(stranger.pem().certificatePem, server.certificatePem, "game.test"));
  PemCredentials byAddress = ca.issueServerCertificate("127.0.0.1");
  EXPECT_NE(byAddress.certificatePem.find("BEGIN CERTIFICATE"), std::string::npos);
}

TEST(CertificateAuthority, ReloadsFromPemAndRejectsMismatchedKeys) {
  CertificateAuthority a = CertificateAuthority::generate("a");
  CertificateAuthority b = CertificateAuthority::generate("b");
  CertificateAuthority again = CertificateAuthority::fromPem(a.pem().certificatePem, a.pem().privateKeyPem);
  PemCredentials issued = again.issueServerCertificate("localhost");
  // Checked against the original certificate, which shows that the reloaded authority signs with
  // the same key.
  EXPECT_TRUE(verifies(a.pem().certificatePem, issued.certificatePem, "localhost"));
  EXPECT_THROW(CertificateAuthority::fromPem(a.pem().certificatePem, b.pem().privateKeyPem), std::runtime_error);
  EXPECT_THROW(CertificateAuthority::fromPem("junk", "junk"), std::runtime_error);
}

}  // namespace
}  // namespace meridian::server
