#pragma once
// The server's certificate and key: the files given in the settings, or a private CA
// and a server certificate for the configured host name, made on first start in the
// data folder and reused afterwards.
//
// Files in the data folder: "ca.pem" (what clients trust), "ca-key.pem",
// "server.pem" and "server-key.pem". Keys are written with mode 0600. The server
// certificate is issued again when the host name changed, when the CA changed, or
// when it has less than 30 days left.

#include <filesystem>
#include <string>

#include "server/server_settings.h"

namespace meridian::server {

struct TlsMaterial {
  std::string certificateChainPem;
  std::string privateKeyPem;
  std::filesystem::path caFile;  // empty when the certificate came from the settings
};

// Throws std::runtime_error with a readable reason.
TlsMaterial prepareTlsMaterial(const ServerSettings& settings);

// Letters, digits, dots, hyphens and colons only (a DNS name or an IP address).
bool validHostName(const std::string& host);

}  // namespace meridian::server
