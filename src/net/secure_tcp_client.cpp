#include "net/secure_tcp_client.h"

#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <asio/dispatch.hpp>
#include <asio/post.hpp>
#include <asio/ssl/error.hpp>
#include <asio/write.hpp>

#include "core/settings.h"
#include "core/text.h"
#include "net/client_socket_thread.h"
#include "net/network_interface.h"
#include "platform/log.h"

// Class-wide state is reset by the network worker's reset hook, which first
// destroys the worker's client so that no I/O thread writes a flag after the reset.

namespace meridian {

using tcp = asio::ip::tcp;
using Worker = NetworkInterface::ClientSocketThread;

std::atomic<bool> SecureTcpClient::Connected{false};
std::atomic<bool> SecureTcpClient::Initializing{false};
std::atomic<bool> SecureTcpClient::reading{false};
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

// Each error the chain check reports during one verification, in order. The check
// runs synchronously on the I/O thread, so a thread-local list is enough.
thread_local std::vector<int>* collectedErrors = nullptr;

int collectError(int ok, X509_STORE_CTX* ctx) {
  if (!ok && collectedErrors) collectedErrors->push_back(X509_STORE_CTX_get_error(ctx));
  return 1;  // carry on, so that every problem of the chain is seen
}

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

void SecureTcpClient::Stop() {
  Dispose();
  work.reset();
  io.stop();
  if (ioThread.joinable()) ioThread.join();
  // Nothing runs on the I/O context any more, so its sockets can be closed from here.
  if (attemptStream) {
    attemptStream->closed = true;
    closeQuietly(*attemptStream->socket);
  }
  if (client) closeQuietly(*client);
  Published& p = published();
  std::lock_guard lock(p.lock);
  if (p.SSLStream && p.SSLStream->owner == this) {
    p.SSLStream->closed = true;
    closeQuietly(*p.SSLStream->socket);
    p.SSLStream.reset();
  }
}

void SecureTcpClient::Dispose() {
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
                  tlsHostName = settings.tlsHostName, roots = settings.trustedRootsFile]() mutable {
    remoteHostName = std::move(host);
    remoteEndPoint = target;
    clientCertificates = std::move(certificates);
    startAttempt(std::move(tlsHostName), std::move(roots));
  });
}

void SecureTcpClient::startAttempt(std::string tlsHostNameIn, std::string trustedRootsFileIn) {
  ++attempt;
  timedOut = false;
  trustRefused = false;
  tlsHostName = std::move(tlsHostNameIn);
  trustedRootsFile = std::move(trustedRootsFileIn);
  attemptStream.reset();
  if (client) closeQuietly(*client);

  client = std::make_shared<tcp::socket>(io);
  std::error_code ec;
  client->open(remoteEndPoint.protocol(), ec);
  if (!ec) client->set_option(asio::socket_base::send_buffer_size(static_cast<int>(kBufferSize)), ec);
  if (!ec) client->set_option(asio::socket_base::receive_buffer_size(static_cast<int>(kBufferSize)), ec);
  if (!ec) client->set_option(tcp::no_delay(true), ec);
  if (ec) {
    fail({"could not open a socket: " + ec.message(), ec});
    return;
  }

  attemptTimer.expires_after(attemptTimeout.load());
  attemptTimer.async_wait([this, current = attempt](std::error_code e) {
    if (e || current != attempt) return;
    timedOut = true;
    // Closing ends the connect or handshake in flight, which then fails.
    if (client) closeQuietly(*client);
  });
  // Each operation holds what it works on, so that nothing goes while it is in flight.
  client->async_connect(remoteEndPoint, [this, current = attempt, socket = client](std::error_code e) {
    OnConnected(current, e);
  });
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
  stream->stream.async_handshake(asio::ssl::stream_base::client, [this, current, stream](std::error_code e) {
    OnAuthenticateAsClient(current, e);
  });
}

void SecureTcpClient::OnAuthenticateAsClient(std::uint64_t current, std::error_code ec) {
  if (current != attempt) return;
  if (timedOut) {
    fail({"the TLS handshake with " + describe(remoteEndPoint) + " timed out", asio::error::timed_out});
    return;
  }
  if (ec) {
    if (trustRefused) {
      fail({"the server's certificate was refused: " + ec.message(), ec, true});
    } else {
      fail({"the TLS handshake with " + describe(remoteEndPoint) + " failed: " + ec.message(), ec});
    }
    return;
  }
  attemptTimer.cancel();
  attemptStream->authenticated = true;
  report(SecureConnectionResults(attemptStream));
  NetworkInterface::connected = true;
  Connected = true;
  NetworkInterface::connecting = false;
  Worker::wakeup.notify();
}

void SecureTcpClient::fail(ConnectionError error) {
  attemptTimer.cancel();
  Log::info("Something went wrong...");
  if (attemptStream) attemptStream->Close();
  report(SecureConnectionResults(std::move(error)));
  Worker::wakeup.notify();
}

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
  std::vector<int> errors;
  collectedErrors = &errors;
  X509_STORE_CTX_set_verify_cb(ctx, collectError);
  int verified = X509_verify_cert(ctx);
  collectedErrors = nullptr;
  if (verified <= 0 && errors.empty()) errors.push_back(X509_STORE_CTX_get_error(ctx));

  CertificateCheck check;
  auto flag = [&](SslPolicyErrors e) {
    check.policyErrors = static_cast<SslPolicyErrors>(static_cast<unsigned>(check.policyErrors) | static_cast<unsigned>(e));
  };
  if (X509_STORE_CTX_get0_cert(ctx) == nullptr) flag(SslPolicyErrors::RemoteCertificateNotAvailable);
  // Without a configured name there is nothing the certificate could match.
  if (self->tlsHostName.empty()) flag(SslPolicyErrors::RemoteCertificateNameMismatch);
  for (int error : errors) {
    if (error == X509_V_OK) continue;
    if (error == X509_V_ERR_HOSTNAME_MISMATCH || error == X509_V_ERR_IP_ADDRESS_MISMATCH) {
      flag(SslPolicyErrors::RemoteCertificateNameMismatch);
      continue;
    }
    flag(SslPolicyErrors::RemoteCertificateChainErrors);
    std::string status = X509_verify_cert_error_string(error);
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
    for (int error : errors) {
      if (error != X509_V_OK) {
        reason = error;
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

void SecureTcpClient::ReadIfPossible(const std::shared_ptr<TlsStream>& sslStream) {
  if (reading.load() || !sslStream || !sslStream->CanRead()) return;
  reading = true;
  asio::post(io, [this, stream = sslStream] {
    stream->stream.async_read_some(asio::buffer(byteReadBuffer), [this, stream](std::error_code ec, std::size_t n) {
      ReadCallback(stream, ec, n);
    });
  });
}

void SecureTcpClient::ReadCallback(const std::shared_ptr<TlsStream>&, std::error_code ec, std::size_t n) {
  if (ec || n == 0) {
    // A read of nothing means the server closed the stream: the connection is over
    // once the worker has taken in what came before.
    if (Worker::shutDown) return;  // our own close
    Worker::streamEnded = true;
    std::string why = ec == asio::error::eof || ec == asio::ssl::error::stream_truncated || !ec
                          ? "the server closed the connection"
                          : ec.message();
    Log::error("TLS read failed: " + why);
    Worker::wakeup.notify();
    return;
  }
  {
    std::lock_guard lock(incomingBytes.objectLock());
    incomingBytes.Enqueue(Bytes(byteReadBuffer.begin(), byteReadBuffer.begin() + static_cast<std::ptrdiff_t>(n)));
    reading = false;
  }
  Worker::wakeup.notify();
}

std::optional<SecureTcpClient::Bytes> SecureTcpClient::DequeueDataForRead() {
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
    Write(stream);
  } catch (const std::exception& e) {
    Log::error(std::string("TLS write failed: ") + e.what());
    Worker::shutDown = true;
    Worker::wakeup.notify();
  }
}

}  // namespace meridian
