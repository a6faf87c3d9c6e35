#include "net/secure_tcp_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>

#include <algorithm>
#include <asio/dispatch.hpp>
#include <asio/post.hpp>
#include <asio/ssl/error.hpp>
#include <asio/write.hpp>
#include <cmath>
#include <memory>

#include "net/client_socket_thread.h"
#include "net/network_interface.h"
#include "platform/engine/log.h"
#include "settings/settings.h"
#include "wire/text.h"

// Class-wide state is reset by the network worker's reset hook, which first
// destroys the worker's client so that no I/O thread writes a flag after the reset.

namespace meridian {

using tcp = asio::ip::tcp;
using Worker = NetworkInterface::ClientSocketThread;

std::atomic<bool> SecureTcpClient::Connected{false};
std::atomic<bool> SecureTcpClient::Initializing{false};
std::atomic<bool> SecureTcpClient::reading{false};
// One buffer serves the whole class, so `reading` has to stay true from the start of a read until
// ReadCallback has copied the bytes out; a second read in between would overwrite them.
std::vector<std::uint8_t> SecureTcpClient::byteReadBuffer(SecureTcpClient::kBufferSize);

namespace {

// SSLStream, the stream of the current connection, and its lock. Never destroyed: a
// client may still go while the process exits, after other statics are gone.
struct Published {
  std::mutex lock;
  std::shared_ptr<SecureTcpClient::TlsStream> SSLStream;
};
Published& published() {
  static auto* instance = new Published;
  return *instance;
}

std::string describe(const tcp::endpoint& endpoint) {
  return endpoint.address().to_string() + ":" + text::formatInt(endpoint.port());
}

// One problem the chain check reported, with what a person needs to understand it.
struct Finding {
  int error = X509_V_OK;
  std::string explanation;
};

// What one verification collects: each problem the chain check reports, in order,
// and the name the certificate was checked against. The check runs synchronously on
// the I/O thread, so a thread-local is enough.
struct Collecting {
  std::vector<Finding> findings;
  const std::string& hostName;
};
// OpenSSL's verify callback has no argument of its own to carry our state, so
// verifyServerCertificate sets this just before the chain check and clears it right after.
thread_local Collecting* collecting = nullptr;

// Turns an OpenSSL free function into a deleter for unique_ptr, so that early returns release the
// object too.
template <class T, void (*Free)(T*)>
struct Freeing {
  void operator()(T* p) const { Free(p); }
};

// A certificate time as "2025-03-01 12:00:00Z".
std::string timeText(const ASN1_TIME* time) {
  std::unique_ptr<BIO, Freeing<BIO, BIO_free_all>> bio(BIO_new(BIO_s_mem()));
  if (!bio || !time || ASN1_TIME_print_ex(bio.get(), time, ASN1_DTFLGS_ISO8601) != 1) return "an unreadable date";
  char* data = nullptr;
  long n = BIO_get_mem_data(bio.get(), &data);
  // The BIO's bytes carry no terminating zero, hence the explicit length, and they belong to the
  // BIO, so they are copied before it is freed on return.
  return std::string(data, static_cast<std::size_t>(n));
}

// The common name of a certificate's subject or issuer, quoted; its whole name when
// it has none. The peer chose these names, so they are escaped like any received text.
std::string nameText(const X509_NAME* name) {
  if (!name) return "an unnamed party";
  // The search starts after index -1, that is at the first entry, so a name with several common
  // names is shown by its first.
  int at = X509_NAME_get_index_by_NID(name, NID_commonName, -1);
  if (at >= 0) {
    unsigned char* utf8 = nullptr;
    int n = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, at)));
    // A negative length means the entry could not be converted; the whole name is then used
    // instead. On success OpenSSL has allocated the text, which must be freed here after it is
    // copied.
    if (n >= 0) {
      std::string out =
          "\"" + text::forLog(std::string_view(reinterpret_cast<char*>(utf8), static_cast<std::size_t>(n))) + "\"";
      OPENSSL_free(utf8);
      return out;
    }
  }
  char buffer[256];
  return "\"" + text::forLog(X509_NAME_oneline(name, buffer, sizeof buffer)) + "\"";
}

// The host names and addresses a server certificate is for, quoted and joined.
std::string namesOf(X509* cert) {
  std::vector<std::string> names;
  using Names = std::unique_ptr<GENERAL_NAMES, Freeing<GENERAL_NAMES, GENERAL_NAMES_free>>;
  Names alternatives(static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr)));
  for (int i = 0; alternatives && i < sk_GENERAL_NAME_num(alternatives.get()); ++i) {
    const GENERAL_NAME* name = sk_GENERAL_NAME_value(alternatives.get(), i);
    if (name->type == GEN_DNS) {
      const ASN1_STRING* dns = name->d.dNSName;
      names.push_back("\"" +
                      text::forLog(std::string_view(reinterpret_cast<const char*>(ASN1_STRING_get0_data(dns)),
                                                    static_cast<std::size_t>(ASN1_STRING_length(dns)))) +
                      "\"");
    } else if (name->type == GEN_IPADD) {
      const ASN1_OCTET_STRING* ip = name->d.iPAddress;
      char address[INET6_ADDRSTRLEN];
      const int family = ASN1_STRING_length(ip) == 4 ? AF_INET : AF_INET6;
      if (inet_ntop(family, ASN1_STRING_get0_data(ip), address, sizeof address)) names.emplace_back(address);
    }
  }
  if (names.empty()) return nameText(X509_get_subject_name(cert));
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : ", ") + name;
  return out;
}

// What a chain problem means, in words: expired, for another host, from an authority
// nobody here trusts, or else OpenSSL's own text. `cert` is the certificate the
// problem was found at, `depth` its place (0: the server's own).
std::string explain(int error, X509* cert, int depth, X509* leaf, const std::string& hostName) {
  const std::string whose =
      depth == 0 || !cert ? "it" : "the certificate of " + nameText(X509_get_subject_name(cert)) + " in its chain";
  switch (error) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
      return whose + " expired on " + timeText(cert ? X509_get0_notAfter(cert) : nullptr);
    case X509_V_ERR_CERT_NOT_YET_VALID:
      return whose + " is not valid before " + timeText(cert ? X509_get0_notBefore(cert) : nullptr);
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
      return "it is for another host: " + (leaf ? namesOf(leaf) : std::string("no name")) + ", not \"" + hostName +
             "\"";
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
      return "it comes from an unknown certificate authority: " +
             (cert ? nameText(X509_get_subject_name(cert)) : std::string("its root")) + " is not a trusted root";
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
      return "it comes from an unknown certificate authority: " +
             (cert ? nameText(X509_get_issuer_name(cert)) : std::string("its issuer")) + " is not a trusted root";
    default: return "its chain failed the check: " + std::string(X509_verify_cert_error_string(error));
  }
}

int collectError(int ok, X509_STORE_CTX* ctx) {
  if (!ok && collecting) {
    const int error = X509_STORE_CTX_get_error(ctx);
    collecting->findings.push_back(
        {error, explain(error, X509_STORE_CTX_get_current_cert(ctx), X509_STORE_CTX_get_error_depth(ctx),
                        X509_STORE_CTX_get0_cert(ctx), collecting->hostName)});
  }
  return 1;  // carry on, so that every problem of the chain is seen
}

// The socket may never have connected or may already be closed, so errors here mean nothing.
// Closing makes pending operations complete with an error, which is how a timeout ends a connect
// or a handshake.
void closeQuietly(tcp::socket& socket) {
  std::error_code ignored;
  socket.shutdown(tcp::socket::shutdown_both, ignored);
  socket.close(ignored);
}

}  // namespace

// --- certificate check results ----------------------------------------------------

bool SecureTcpClient::CertificateCheck::has(SslPolicyErrors error) const {
  return (static_cast<unsigned>(policyErrors) & static_cast<unsigned>(error)) != 0;
}

// Example: a value of 6 has bits 2 and 4 set and gives "RemoteCertificateNameMismatch,
// RemoteCertificateChainErrors". The order comes from the table, not from the order in which the
// flags were raised.
std::string SecureTcpClient::CertificateCheck::policyErrorsText() const {
  static constexpr std::pair<SslPolicyErrors, const char*> kNames[] = {
      {SslPolicyErrors::RemoteCertificateNotAvailable, "RemoteCertificateNotAvailable"},
      {SslPolicyErrors::RemoteCertificateNameMismatch, "RemoteCertificateNameMismatch"},
      {SslPolicyErrors::RemoteCertificateChainErrors, "RemoteCertificateChainErrors"},
  };
  std::string out;
  for (const auto& [flag, name] : kNames) {
    if (!has(flag)) continue;
    if (!out.empty()) out += ", ";
    out += name;
  }
  return out.empty() ? "None" : out;
}

// --- the stream -------------------------------------------------------------------

SecureTcpClient::TlsStream::TlsStream(std::shared_ptr<tcp::socket> socketIn, asio::ssl::context contextIn)
    : socket(std::move(socketIn)), context(std::move(contextIn)), stream(*socket, context) {}

void SecureTcpClient::TlsStream::Close() {
  // The exchange lets one caller through even when several close at once. The socket itself is
  // closed on the I/O thread, and the captured shared pointer keeps the stream alive until then,
  // so the stream must be owned by a shared_ptr.
  if (closed.exchange(true)) return;
  asio::post(socket->get_executor(), [self = shared_from_this()] { closeQuietly(*self->socket); });
}

// --- life cycle -------------------------------------------------------------------

SecureTcpClient::SecureTcpClient(SecureConnectionResultsCallback callback)
    : SecureTcpClient(std::move(callback), nullptr, SslProtocols::Default) {}

SecureTcpClient::SecureTcpClient(SecureConnectionResultsCallback callback,
                                 CertificateValidationCallback certValidationCallbackIn)
    : SecureTcpClient(std::move(callback), std::move(certValidationCallbackIn), SslProtocols::Default) {}

SecureTcpClient::SecureTcpClient(SecureConnectionResultsCallback callback,
                                 CertificateValidationCallback certValidationCallbackIn, SslProtocols sslProtocolsIn)
    : work(asio::make_work_guard(io)),
      attemptTimer(io),
      silenceTimer(io),
      certValidationCallback(std::move(certValidationCallbackIn)),
      connectionCallback(std::move(callback)),
      sslProtocols(sslProtocolsIn) {
  if (!connectionCallback) throw ArgumentNullError("callback");
  ioThread = std::thread([this] {
    while (true) {
      try {
        io.run();
        return;
      } catch (const std::exception& e) {
        Log::error(std::string("TLS client I/O error: ") + e.what());
      }
    }
  });
}

SecureTcpClient::~SecureTcpClient() { Stop(); }

// The order matters: the context is stopped and the thread joined before the sockets are touched,
// because until then they belong to the I/O thread. The close that Dispose queued may never run
// once the context is stopped, so `client` is closed here as well. A second call, such as the
// destructor's after an explicit Stop, finds no joinable thread and goes through harmlessly.
void SecureTcpClient::Stop() {
  Dispose();
  work.reset();
  io.stop();
  if (ioThread.joinable()) ioThread.join();
  // Nothing runs on the I/O context any more, so its sockets can be closed from here.
  if (attemptStream) {
    // The flag is set directly because TlsStream::Close would post its work to a context that no
    // longer runs.
    attemptStream->closed = true;
    closeQuietly(*attemptStream->socket);
  }
  if (client) closeQuietly(*client);
  Published& p = published();
  std::lock_guard lock(p.lock);
  // Another client may have published its own stream in the meantime; that one must stay.
  if (p.SSLStream && p.SSLStream->owner == this) {
    p.SSLStream->closed = true;
    closeQuietly(*p.SSLStream->socket);
    p.SSLStream.reset();
  }
}

void SecureTcpClient::Dispose() {
  // fetch_add returns the old count, so the first call computes 0 + 1 and goes on, while a second
  // computes 2 and returns. The count still rises with each call.
  if (disposed.fetch_add(1) + 1 != 1) return;
  asio::post(io, [this] {
    if (!client) return;
    closeQuietly(*client);
    client.reset();
  });
}

void SecureTcpClient::resetClassState() {
  Connected = false;
  Initializing = false;
  reading = false;
  Published& p = published();
  std::lock_guard lock(p.lock);
  p.SSLStream.reset();
}

std::shared_ptr<SecureTcpClient::TlsStream> SecureTcpClient::getSSLStream() {
  Published& p = published();
  std::lock_guard lock(p.lock);
  // The copy is made under the lock, so the caller's stream stays alive even if another replaces
  // it. It may still be in its handshake; CanRead tells.
  return p.SSLStream;
}

// --- connecting -------------------------------------------------------------------

void SecureTcpClient::StartConnecting(const std::string& remoteHostNameIn, const std::optional<Endpoint>& endpoint) {
  StartConnecting(remoteHostNameIn, endpoint, {});
}

void SecureTcpClient::StartConnecting(const std::string& remoteHostNameIn, const std::optional<Endpoint>& endpoint,
                                      std::vector<ClientCertificate> certificates) {
  if (remoteHostNameIn.empty()) throw ArgumentError("Value cannot be null or empty", "remoteHostName");
  if (!endpoint) throw ArgumentNullError("remoteEndPoint");
  const Settings& settings = Settings::current();
  asio::post(io, [this, host = remoteHostNameIn, target = *endpoint, certificates = std::move(certificates),
                  tlsHostName = settings.tlsHostName, roots = settings.trustedRootsFile,
                  silence = settings.serverSilenceSeconds]() mutable {
    remoteHostName = std::move(host);
    remoteEndPoint = target;
    clientCertificates = std::move(certificates);
    startAttempt(std::move(tlsHostName), std::move(roots), silence);
  });
}

void SecureTcpClient::startAttempt(std::string tlsHostNameIn, std::string trustedRootsFileIn, double silenceSeconds) {
  ++attempt;
  timedOut = false;
  trustRefused = false;
  refusalReasons.clear();
  tlsHostName = std::move(tlsHostNameIn);
  trustedRootsFile = std::move(trustedRootsFileIn);
  silenceLimit = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(std::isfinite(silenceSeconds) && silenceSeconds > 0 ? silenceSeconds : 0.0));
  silenceTimer.cancel();
  attemptStream.reset();
  if (client) closeQuietly(*client);

  client = std::make_shared<tcp::socket>(io);
  std::error_code ec;
  client->open(remoteEndPoint.protocol(), ec);
  if (!ec) client->set_option(asio::socket_base::send_buffer_size(static_cast<int>(kBufferSize)), ec);
  if (!ec) client->set_option(asio::socket_base::receive_buffer_size(static_cast<int>(kBufferSize)), ec);
  if (!ec) client->set_option(tcp::no_delay(true), ec);
  if (!ec) client->set_option(asio::socket_base::keep_alive(true), ec);
  if (ec) {
    fail({"could not open a socket: " + ec.message(), ec});
    return;
  }
  // Not every kernel has these; the keep-alive then runs on its defaults.
  const int fd = client->native_handle();
  for (auto [option, value] :
       {std::pair{TCP_KEEPIDLE, kKeepAliveIdleSeconds}, std::pair{TCP_KEEPINTVL, kKeepAliveIntervalSeconds},
        std::pair{TCP_KEEPCNT, kKeepAliveProbes}}) {
    ::setsockopt(fd, IPPROTO_TCP, option, &value, sizeof value);
  }

  attemptTimer.expires_after(attemptTimeout.load());
  attemptTimer.async_wait([this, current = attempt](std::error_code e) {
    if (e || current != attempt) return;
    timedOut = true;
    // Closing ends the connect or handshake in flight, which then fails.
    if (client) closeQuietly(*client);
  });
  // Each operation holds what it works on, so that nothing goes while it is in flight.
  client->async_connect(remoteEndPoint,
                        [this, current = attempt, socket = client](std::error_code e) { OnConnected(current, e); });
}

void SecureTcpClient::OnConnected(std::uint64_t current, std::error_code ec) {
  if (current != attempt) return;
  if (timedOut) {
    fail({"the connection attempt to " + describe(remoteEndPoint) + " timed out", asio::error::timed_out});
    return;
  }
  if (ec) {
    fail({"could not connect to " + describe(remoteEndPoint) + ": " + ec.message(), ec});
    return;
  }

  asio::ssl::context context(asio::ssl::context::tls_client);
  const std::string& roots = trustedRootsFile;
  try {
    if (roots.empty()) {
      context.set_default_verify_paths();
    } else {
      context.load_verify_file(roots);
    }
  } catch (const std::system_error& e) {
    std::string where = roots.empty() ? "the system's store" : "\"" + roots + "\"";
    fail({"the trusted roots could not be loaded from " + where + ": " + e.code().message(), e.code(), true});
    return;
  }
  context.set_verify_mode(asio::ssl::verify_peer);
  SSL_CTX_set_cert_verify_callback(context.native_handle(), &SecureTcpClient::verifyServerCertificate, this);

  auto stream = std::make_shared<TlsStream>(client, std::move(context));
  stream->owner = this;
  attemptStream = stream;
  remoteHostName = tlsHostName;

  // The certificate must carry the configured name; a DNS name also goes out as SNI.
  SSL* ssl = stream->stream.native_handle();
  std::error_code notAnAddress;
  asio::ip::make_address(remoteHostName, notAnAddress);
  if (!remoteHostName.empty()) {
    if (!notAnAddress) {
      X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), remoteHostName.c_str());
    } else {
      SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
      SSL_set1_host(ssl, remoteHostName.c_str());
      SSL_set_tlsext_host_name(ssl, remoteHostName.c_str());
    }
  }

  {
    Published& p = published();
    std::lock_guard lock(p.lock);
    p.SSLStream = stream;
  }
  stream->stream.async_handshake(asio::ssl::stream_base::client,
                                 [this, current, stream](std::error_code e) { OnAuthenticateAsClient(current, e); });
}

void SecureTcpClient::OnAuthenticateAsClient(std::uint64_t current, std::error_code ec) {
  if (current != attempt) return;
  if (timedOut) {
    fail({"the TLS handshake with " + describe(remoteEndPoint) + " timed out", asio::error::timed_out});
    return;
  }
  if (ec) {
    if (trustRefused) {
      // In words a person understands: OpenSSL says "certificate verify failed" for
      // an expired certificate, one for another host and an unknown authority alike.
      std::string why;
      for (const std::string& reason : refusalReasons) why += (why.empty() ? "" : "; ") + reason;
      fail({"the server's certificate was refused: " + (why.empty() ? ec.message() : why), ec, true});
    } else {
      fail({"the TLS handshake with " + describe(remoteEndPoint) + " failed: " + ec.message(), ec});
    }
    return;
  }
  attemptTimer.cancel();
  attemptStream->authenticated = true;
  lastReceived = std::chrono::steady_clock::now();
  if (silenceLimit.count() > 0) watchSilence(lastReceived + silenceLimit);
  report(SecureConnectionResults(attemptStream));
  NetworkInterface::connected = true;
  Connected = true;
  NetworkInterface::connecting = false;
  Worker::wakeup.notify();
}

void SecureTcpClient::fail(ConnectionError error) {
  attemptTimer.cancel();
  silenceTimer.cancel();
  Log::info("Something went wrong...");
  if (attemptStream) attemptStream->Close();
  report(SecureConnectionResults(std::move(error)));
  Worker::wakeup.notify();
}

// An exception from the callback is caught here, because otherwise it would skip what the callers
// do next: setting the flags and waking the worker.
void SecureTcpClient::report(const SecureConnectionResults& results) {
  try {
    connectionCallback(*this, results);
  } catch (const std::exception& e) {
    Log::error(std::string("The connection callback failed: ") + e.what());
  }
}

void SecureTcpClient::OnClientConnectionAvailable(SecureTcpClient&, const SecureConnectionResults& args) {
  if (args.AsyncException()) Log::info(args.AsyncException()->text);
}

int SecureTcpClient::verifyServerCertificate(X509_STORE_CTX* ctx, void* arg) {
  auto* self = static_cast<SecureTcpClient*>(arg);
  Collecting collected{{}, self->tlsHostName};
  collecting = &collected;
  X509_STORE_CTX_set_verify_cb(ctx, collectError);
  int verified = X509_verify_cert(ctx);
  collecting = nullptr;
  std::vector<Finding>& errors = collected.findings;
  if (verified <= 0 && errors.empty()) {
    const int error = X509_STORE_CTX_get_error(ctx);
    errors.push_back(
        {error, explain(error, X509_STORE_CTX_get0_cert(ctx), 0, X509_STORE_CTX_get0_cert(ctx), self->tlsHostName)});
  }

  CertificateCheck check;
  auto flag = [&](SslPolicyErrors e) {
    check.policyErrors =
        static_cast<SslPolicyErrors>(static_cast<unsigned>(check.policyErrors) | static_cast<unsigned>(e));
  };
  if (X509_STORE_CTX_get0_cert(ctx) == nullptr) flag(SslPolicyErrors::RemoteCertificateNotAvailable);
  std::vector<std::string>& reasons = self->refusalReasons;
  reasons.clear();
  auto because = [&](std::string reason) {
    if (std::find(reasons.begin(), reasons.end(), reason) == reasons.end()) reasons.push_back(std::move(reason));
  };
  // Without a configured name there is nothing the certificate could match.
  if (self->tlsHostName.empty()) {
    flag(SslPolicyErrors::RemoteCertificateNameMismatch);
    because("no TLS host name is configured to check it against");
  }
  for (Finding& finding : errors) {
    if (finding.error == X509_V_OK) continue;
    because(std::move(finding.explanation));
    if (finding.error == X509_V_ERR_HOSTNAME_MISMATCH || finding.error == X509_V_ERR_IP_ADDRESS_MISMATCH) {
      flag(SslPolicyErrors::RemoteCertificateNameMismatch);
      continue;
    }
    flag(SslPolicyErrors::RemoteCertificateChainErrors);
    std::string status = X509_verify_cert_error_string(finding.error);
    if (std::find(check.chainStatus.begin(), check.chainStatus.end(), status) == check.chainStatus.end()) {
      check.chainStatus.push_back(std::move(status));
    }
  }

  bool accepted = false;
  try {
    accepted = self->certValidationCallback ? self->certValidationCallback(*self, check)
                                            : check.policyErrors == SslPolicyErrors::None;
  } catch (const std::exception& e) {
    Log::error(std::string("The certificate check failed: ") + e.what());
  }
  if (!accepted) {
    self->trustRefused = true;
    int reason = X509_V_ERR_APPLICATION_VERIFICATION;
    for (const Finding& finding : errors) {
      if (finding.error != X509_V_OK) {
        reason = finding.error;
        break;
      }
    }
    X509_STORE_CTX_set_error(ctx, reason);
    return 0;
  }
  X509_STORE_CTX_set_error(ctx, X509_V_OK);
  return 1;
}

bool SecureTcpClient::ValidateServerCertificate(SecureTcpClient&, const CertificateCheck& check) {
  if (check.policyErrors == SslPolicyErrors::None) return true;
  Log::info(check.policyErrorsText());
  if (check.has(SslPolicyErrors::RemoteCertificateChainErrors)) {
    for (const std::string& status : check.chainStatus) Log::info("\t" + status);
  }
  return false;
}

// --- reading ----------------------------------------------------------------------

namespace {

// Chunks the I/O thread reads on its own, without the worker asking, at most.
constexpr std::size_t kReadAheadChunks = 4;

// A whole TLS record is in the stream's input already, taken off the socket with
// the one before it (a server's burst comes in one socket read as many records, and
// each read of the stream yields one): reading it waits for nothing.
bool wholeRecordReceived(SSL* ssl) {
  if (SSL_pending(ssl) > 0) return true;
  BIO* input = SSL_get_rbio(ssl);
  if (!input) return false;
  // The record's header: type, version, and its length in two bytes. One that wraps
  // round the pair's ring is not looked at: the worker asks again, as it always did.
  constexpr int kHeader = 5;
  char* header = nullptr;
  if (BIO_nread0(input, &header) < kHeader || !header) return false;
  const auto length =
      static_cast<std::size_t>((static_cast<unsigned char>(header[3]) << 8) | static_cast<unsigned char>(header[4]));
  return BIO_ctrl_pending(input) >= kHeader + length;
}

}  // namespace

void SecureTcpClient::ReadIfPossible(const std::shared_ptr<TlsStream>& sslStream) {
  if (reading.load() || !sslStream || !sslStream->CanRead()) return;
  reading = true;
  asio::post(io, [this, stream = sslStream] { startRead(stream); });
}

void SecureTcpClient::startRead(const std::shared_ptr<TlsStream>& stream) {
  stream->stream.async_read_some(asio::buffer(byteReadBuffer),
                                 [this, stream](std::error_code ec, std::size_t n) { ReadCallback(stream, ec, n); });
}

void SecureTcpClient::ReadCallback(const std::shared_ptr<TlsStream>& stream, std::error_code ec, std::size_t n) {
  if (ec || n == 0) {
    if (Worker::shutDown) return;  // our own close
    // A TLS goodbye is an ordinary end; an end without one (a killed server, a cut
    // link) or a broken read is not.
    if (ec == asio::error::eof || !ec) {
      endStream(LogLevel::Info, "the server closed the connection");
    } else if (ec == asio::ssl::error::stream_truncated) {
      endStream(LogLevel::Error, "the server closed the connection without a TLS goodbye");
    } else {
      endStream(LogLevel::Error, ec.message());
    }
    return;
  }
  lastReceived = std::chrono::steady_clock::now();
  bool readOn = false;
  {
    std::lock_guard lock(incomingBytes.objectLock());
    incomingBytes.Enqueue(Bytes(byteReadBuffer.begin(), byteReadBuffer.begin() + static_cast<std::ptrdiff_t>(n)));
    // The next read starts here and now, instead of after a round through the
    // worker that wakes this thread again: while the worker takes more, or for the
    // next record of a burst the socket gave already. A few chunks at most either
    // way, so the worker's pause still holds a flooding server back.
    readOn = stream->CanRead() && incomingBytes.Count() < kReadAheadChunks &&
             (takingMore.load(std::memory_order_relaxed) || wholeRecordReceived(stream->stream.native_handle()));
    if (!readOn) reading = false;
  }
  Worker::wakeup.notify();
  if (readOn) startRead(stream);
}

void SecureTcpClient::endStream(LogLevel level, const std::string& why) {
  if (Worker::streamEnded.exchange(true)) return;
  Log::write(level, "TLS read failed: " + why);
  Worker::wakeup.notify();
}

void SecureTcpClient::watchSilence(std::chrono::steady_clock::time_point due) {
  silenceTimer.expires_at(due);
  silenceTimer.async_wait([this, current = attempt](std::error_code ec) {
    if (!ec && current == attempt) onSilence();
  });
}

void SecureTcpClient::onSilence() {
  // Reads move lastReceived on without touching the timer; it only looks when due.
  const auto due = lastReceived + silenceLimit;
  if (std::chrono::steady_clock::now() < due) {
    watchSilence(due);
    return;
  }
  if (Worker::shutDown || Worker::streamEnded.exchange(true)) return;
  // A link that died without a FIN or RST: reads would wait for ever, writes fail only
  // after the kernel's retransmissions (about 15 minutes).
  Log::error("no message from the server for " +
             text::formatDouble(std::chrono::duration<double>(silenceLimit).count()) + " s");
  Worker::wakeup.notify();
}

std::optional<SecureTcpClient::Bytes> SecureTcpClient::DequeueDataForRead() {
  // Held across the count and the removal, so that the chunk that was counted is still there to
  // take.
  std::lock_guard lock(incomingBytes.objectLock());
  if (incomingBytes.Count() == 0) return std::nullopt;
  return incomingBytes.Dequeue();
}

// --- writing ----------------------------------------------------------------------

void SecureTcpClient::EnqueueDataForWrite(const std::shared_ptr<TlsStream>& sslStream, Bytes buffer) {
  if (buffer.empty()) return;
  {
    std::lock_guard lock(writePendingData.objectLock());
    writePendingData.Enqueue(std::move(buffer));
    // A write is already under way and will reach this buffer in its turn. Write clears the flag
    // under this same lock when it finds the queue empty, so a buffer cannot slip in between that
    // test and the clearing and be left unsent.
    if (sendingData) return;
    sendingData = true;
  }
  try {
    Write(sslStream);
  } catch (const std::exception& e) {
    Worker::shutDown = true;
    Log::error(std::string("TLS write failed: ") + e.what());
    Worker::wakeup.notify();
  }
}

void SecureTcpClient::Write(const std::shared_ptr<TlsStream>& sslStream) {
  // Still held while the dispatched work may run inline on the I/O thread. That does not deadlock,
  // because Asio does not call a completion handler from within the call that starts the
  // operation.
  std::lock_guard lock(writePendingData.objectLock());
  if (writePendingData.Count() == 0) {
    sendingData = false;
    return;
  }
  if (!sslStream) {
    Log::error("TLS write failed: there is no connection");
    Worker::shutDown = true;
    sendingData = false;
    Worker::wakeup.notify();
    return;
  }
  // Asio refers to the bytes without copying them, so the completion handler shares ownership
  // until the whole buffer has been written.
  auto buffer = std::make_shared<Bytes>(writePendingData.Dequeue());
  // Runs at once on the I/O thread (after a finished write), else queued for it.
  asio::dispatch(io, [this, stream = sslStream, buffer] {
    asio::async_write(stream->stream, asio::buffer(*buffer),
                      [this, stream, buffer](std::error_code ec, std::size_t) { WriteCallback(stream, ec); });
  });
}

void SecureTcpClient::WriteCallback(const std::shared_ptr<TlsStream>& stream, std::error_code ec) {
  if (ec) {
    Log::error("TLS write failed: " + ec.message());
    Worker::shutDown = true;
    Worker::wakeup.notify();
  }
  try {
    // Takes the next buffer or, if none is left, clears `sendingData`. With A, B and C queued
    // quickly, EnqueueDataForWrite starts A, and B and C each start from here when the one before
    // them is done.
    Write(stream);
  } catch (const std::exception& e) {
    Log::error(std::string("TLS write failed: ") + e.what());
    Worker::shutDown = true;
    Worker::wakeup.notify();
  }
}

}  // namespace meridian
