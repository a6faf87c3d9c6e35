#include "server/net/tls_material.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "server/log.h"
#include "server/net/certificate_authority.h"

namespace meridian::server {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  std::ostringstream s;
  // An empty file inserts nothing and yields an empty string, not an error; only a file that does
  // not open throws here.
  s << in.rdbuf();
  return s.str();
}

// Writes the whole file under a temporary name with `mode` from the start, then
// renames it into place, so that a reader never sees half a key.
void writeFile(const fs::path& file, const std::string& content, mode_t mode) {
  // The temporary file sits beside its target ("ca.pem.tmp" for "ca.pem"), which keeps the rename
  // within one file system.
  fs::path temp = file;
  temp += ".tmp";
  ::unlink(temp.c_str());
  // The mode applies only when open creates the file, hence O_EXCL, and hence the unlink of any
  // leftover first.
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) throw std::runtime_error("cannot write " + temp.string() + ": " + std::strerror(errno));
  std::size_t done = 0;
  // A write may take only part of the data: if 1000 of 3000 bytes go out, the next call starts at
  // offset 1000 with 2000 left.
  while (done < content.size()) {
    ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Saved first, since close and unlink may overwrite errno.
      int e = errno;
      ::close(fd);
      ::unlink(temp.c_str());
      throw std::runtime_error("cannot write " + temp.string() + ": " + std::strerror(e));
    }
    done += static_cast<std::size_t>(n);
  }
  // The data is flushed before the rename, so the final name does not come to stand for content
  // still unwritten.
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    ::unlink(temp.c_str());
    throw std::runtime_error("cannot finish " + temp.string() + ": " + std::strerror(errno));
  }
  if (::rename(temp.c_str(), file.c_str()) != 0) {
    int e = errno;
    ::unlink(temp.c_str());
    throw std::runtime_error("cannot rename " + temp.string() + ": " + std::strerror(e));
  }
}

// A key file readable by others is closed up before it is used.
void keepPrivate(const fs::path& key) {
  struct stat st {};
  // 077 covers group and others: 0644 leaves 044 and is tightened, 0600 leaves 0. A failing stat
  // is passed over; the read that follows reports a missing key.
  if (::stat(key.c_str(), &st) == 0 && (st.st_mode & 077) != 0) {
    log::warning("tls_key_permissions_fixed", {{"file", key.string()}});
    if (::chmod(key.c_str(), 0600) != 0) throw std::runtime_error("cannot restrict " + key.string());
  }
}

}  // namespace

bool validHostName(const std::string& host) {
  if (host.empty() || host.size() > 253) return false;
  for (char c : host) {
    bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == ':';
    if (!ok) return false;
  }
  return true;
}

TlsMaterial prepareTlsMaterial(const ServerSettings& settings) {
  if (!settings.certFile.empty() || !settings.keyFile.empty()) {
    if (settings.certFile.empty() || settings.keyFile.empty()) {
      throw std::runtime_error("--cert and --key go together");
    }
    return {readFile(settings.certFile), readFile(settings.keyFile), {}};
  }
  if (!validHostName(settings.tlsHost)) {
    throw std::runtime_error("\"" + settings.tlsHost + "\" is not a host name or an IP address");
  }
  const fs::path dir = settings.dataDir;
  ensureDataDir(dir);
  const fs::path caFile = dir / "ca.pem", caKey = dir / "ca-key.pem";
  const fs::path serverFile = dir / "server.pem", serverKey = dir / "server-key.pem";

  // Either file alone is of no use, so a missing one replaces the pair. A new CA also rules out
  // the stored server certificate further down.
  bool newAuthority = !fs::exists(caFile) || !fs::exists(caKey);
  std::optional<CertificateAuthority> ca;
  if (newAuthority) {
    ca = CertificateAuthority::generate("Meridian development CA");
    writeFile(caKey, ca->pem().privateKeyPem, 0600);
    writeFile(caFile, ca->pem().certificatePem, 0644);
    log::info("tls_ca_created", {{"file", caFile.string()}});
  } else {
    keepPrivate(caKey);
    // A CA that does not load is reported rather than replaced, because clients trusting the old
    // ca.pem would reject certificates from a new one.
    try {
      ca = CertificateAuthority::fromPem(readFile(caFile), readFile(caKey));
    } catch (const std::runtime_error& e) {
      throw std::runtime_error("the CA in " + dir.string() + " does not load (" + e.what() +
                               "); remove ca.pem and ca-key.pem to make a new one");
    }
  }

  PemCredentials server;
  bool reuse = false;
  if (!newAuthority && fs::exists(serverFile) && fs::exists(serverKey)) {
    keepPrivate(serverKey);
    server = {readFile(serverFile), readFile(serverKey)};
    reuse = ca->hasIssued(server, settings.tlsHost);
  }
  if (!reuse) {
    server = ca->issueServerCertificate(settings.tlsHost);
    writeFile(serverKey, server.privateKeyPem, 0600);
    writeFile(serverFile, server.certificatePem, 0644);
    log::info("tls_certificate_issued", {{"host", settings.tlsHost}, {"file", serverFile.string()}});
  }
  return {server.certificatePem, server.privateKeyPem, caFile};
}

}  // namespace meridian::server
