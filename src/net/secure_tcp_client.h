#pragma once
// The TLS connection to the game server: one TCP connection, the TLS client
// handshake with the check of the server's certificate, then asynchronous reads and
// writes whose results pass through locked queues.
//
// Every socket and stream operation runs on the one I/O thread that the client owns
// (Asio objects are not safe to use from two threads at once); the network worker
// and the main thread only queue work for it and read atomic flags.

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/ssl/context.hpp>
#include <asio/ssl/stream.hpp>
#include <asio/steady_timer.hpp>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "net/concurrent_queue.h"
#include "platform/engine/log.h"

namespace meridian {

// An argument a routine cannot work with; names the parameter.
class ArgumentError : public std::invalid_argument {
 public:
  ArgumentError(const std::string& message, const std::string& paramName)
      : std::invalid_argument(message + " (Parameter '" + paramName + "')"), message_(message), paramName_(paramName) {}
  const std::string& message() const { return message_; }
  const std::string& paramName() const { return paramName_; }

 private:
  std::string message_;
  std::string paramName_;
};

// A required argument that is absent.
class ArgumentNullError : public ArgumentError {
 public:
  explicit ArgumentNullError(const std::string& paramName) : ArgumentError("Value cannot be null.", paramName) {}
};

class SecureTcpClient {
 public:
  template <class T>
  using ConcurrentQueue = ::meridian::ConcurrentQueue<T>;
  using Bytes = std::vector<std::uint8_t>;
  using Endpoint = asio::ip::tcp::endpoint;

  // The TLS stream over the TCP connection; closing it closes the connection too.
  class TlsStream;

  // What the standard check found wrong with the server's certificate (flags).
  enum class SslPolicyErrors : unsigned {
    None = 0,
    RemoteCertificateNotAvailable = 1,
    RemoteCertificateNameMismatch = 2,
    RemoteCertificateChainErrors = 4,
  };

  struct CertificateCheck {
    SslPolicyErrors policyErrors = SslPolicyErrors::None;
    // One text per problem with the chain, in the order they were found.
    std::vector<std::string> chainStatus;

    bool has(SslPolicyErrors error) const;
    // The flags by name, lowest first, joined with ", " ("None" when clear).
    std::string policyErrorsText() const;
  };

  // Decides whether the server's certificate is accepted, given what the standard
  // check found. Runs on the I/O thread during the handshake.
  using CertificateValidationCallback = std::function<bool(SecureTcpClient& sender, const CertificateCheck& check)>;

  // Why an attempt ended without a connection.
  struct ConnectionError {
    std::string text;
    std::error_code code;
    // The server's certificate or the configured trust was refused: trying again
    // cannot help until the trust settings change.
    bool trustRefused = false;
  };

  // The outcome of one connection attempt: the stream, or the error.
  class SecureConnectionResults {
   public:
    explicit SecureConnectionResults(std::shared_ptr<TlsStream> stream) : secureStream(std::move(stream)) {}
    explicit SecureConnectionResults(ConnectionError error) : asyncException(std::move(error)) {}
    const std::shared_ptr<TlsStream>& SecureStream() const { return secureStream; }
    const std::optional<ConnectionError>& AsyncException() const { return asyncException; }

   private:
    std::shared_ptr<TlsStream> secureStream;
    std::optional<ConnectionError> asyncException;
  };

  // Called once per attempt with its outcome, on the I/O thread.
  using SecureConnectionResultsCallback =
      std::function<void(SecureTcpClient& sender, const SecureConnectionResults& results)>;

  // Stored only: the handshake uses the TLS versions the platform enables by default.
  enum class SslProtocols { Default, Tls12, Tls13 };

  struct ClientCertificate {
    std::string certificatePem;
    std::string privateKeyPem;
  };

  static constexpr std::size_t kBufferSize = 65536;
  // A connect plus handshake that takes longer than this fails like a refused one.
  static constexpr std::chrono::seconds kDefaultAttemptTimeout{30};

  // Throws ArgumentNullError("callback") when callback is empty. An empty
  // certValidationCallback means the default check: accept only a certificate with
  // no policy error.
  explicit SecureTcpClient(SecureConnectionResultsCallback callback);
  SecureTcpClient(SecureConnectionResultsCallback callback, CertificateValidationCallback certValidationCallback);
  SecureTcpClient(SecureConnectionResultsCallback callback, CertificateValidationCallback certValidationCallback,
                  SslProtocols sslProtocols);
  ~SecureTcpClient();
  SecureTcpClient(const SecureTcpClient&) = delete;
  SecureTcpClient& operator=(const SecureTcpClient&) = delete;

  // Begins one attempt and returns at once; the outcome reaches the callback.
  // Throws ArgumentError for an empty host name, ArgumentNullError for no endpoint.
  // The certificate must name the configured TLS host name, not remoteHostName.
  void StartConnecting(const std::string& remoteHostName, const std::optional<Endpoint>& remoteEndPoint);
  // The client certificates are stored with the attempt; the game server asks for none.
  void StartConnecting(const std::string& remoteHostName, const std::optional<Endpoint>& remoteEndPoint,
                       std::vector<ClientCertificate> clientCertificates);

  // The results callback the network worker registers: logs an error's text.
  static void OnClientConnectionAvailable(SecureTcpClient& sender, const SecureConnectionResults& args);
  // The certificate check the network worker uses: accepts a certificate with no
  // policy error; otherwise logs the policy errors and each chain problem and refuses.
  static bool ValidateServerCertificate(SecureTcpClient& sender, const CertificateCheck& check);

  // Starts one read of up to 65536 bytes unless one is in flight or the stream is closed.
  void ReadIfPossible(const std::shared_ptr<TlsStream>& sslStream);
  // Whether the reader takes more chunks now: while it does, the I/O thread starts
  // the next read itself once one ends, instead of waiting for the reader to ask
  // (which wakes it once more for every chunk). Off until the reader says so.
  void setTakingMore(bool taking) { takingMore.store(taking, std::memory_order_relaxed); }
  // The oldest received chunk, or none.
  std::optional<Bytes> DequeueDataForRead();
  // Queues one buffer for writing; buffers go out whole, in order, one write at a
  // time. An empty buffer is ignored.
  void EnqueueDataForWrite(const std::shared_ptr<TlsStream>& sslStream, Bytes buffer);

  // The stream of the current connection, published when its handshake begins.
  static std::shared_ptr<TlsStream> getSSLStream();

  void Close() { Dispose(); }
  // Closes the TCP connection once; later calls do nothing. Leaves SSLStream alone.
  void Dispose();
  // Ends all I/O of this client for good: disposes it, ends its I/O thread, closes
  // its sockets and withdraws the stream it published. No callback, completion or
  // log line of it comes afterwards. Not from a callback of this client.
  void Stop();
  std::int32_t disposedCount() const { return disposed.load(); }

  // For attempts started after the change.
  void setAttemptTimeout(std::chrono::milliseconds timeout) { attemptTimeout.store(timeout); }

  // TCP keep-alive of every connection, a second line behind the silence limit
  // (Settings::serverSilenceSeconds): the kernel gives up on a dead link after about
  // idle + interval x probes.
  static constexpr int kKeepAliveIdleSeconds = 30;
  static constexpr int kKeepAliveIntervalSeconds = 10;
  static constexpr int kKeepAliveProbes = 3;

  // --- class-wide state ---
  // The TLS handshake has completed; never cleared.
  static std::atomic<bool> Connected;
  // Set by the network worker between creating the client and its first attempt.
  static std::atomic<bool> Initializing;
  // A read is in flight.
  static std::atomic<bool> reading;
  std::atomic<bool> takingMore{false};
  // Target of every read.
  static std::vector<std::uint8_t> byteReadBuffer;
  // Run by the network worker's reset, after the client is gone.
  static void resetClassState();

 private:
  void startAttempt(std::string tlsHostName, std::string trustedRootsFile, double silenceLimitSeconds);
  void OnConnected(std::uint64_t attempt, std::error_code ec);
  void OnAuthenticateAsClient(std::uint64_t attempt, std::error_code ec);
  void fail(ConnectionError error);
  void report(const SecureConnectionResults& results);
  // On the I/O thread: one read of the stream into byteReadBuffer.
  void startRead(const std::shared_ptr<TlsStream>& stream);
  void ReadCallback(const std::shared_ptr<TlsStream>& stream, std::error_code ec, std::size_t n);
  // The silence limit's timer: due when nothing has been received for silenceLimit.
  void watchSilence(std::chrono::steady_clock::time_point due);
  void onSilence();
  // The stream is over (the server closed it, a read failed, the server fell silent):
  // the first end is logged, at `level`, and the worker takes in what came before it.
  static void endStream(LogLevel level, const std::string& why);
  void Write(const std::shared_ptr<TlsStream>& sslStream);
  void WriteCallback(const std::shared_ptr<TlsStream>& stream, std::error_code ec);
  static int verifyServerCertificate(X509_STORE_CTX* ctx, void* arg);

  // Declared first so that it goes last: every socket and timer belongs to it.
  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> work;
  asio::steady_timer attemptTimer;
  asio::steady_timer silenceTimer;

  CertificateValidationCallback certValidationCallback;
  SecureConnectionResultsCallback connectionCallback;
  // Kept as given; the handshake offers what the platform enables by default.
  [[maybe_unused]] SslProtocols sslProtocols;
  std::atomic<std::chrono::milliseconds> attemptTimeout{kDefaultAttemptTimeout};
  std::atomic<std::int32_t> disposed{0};
  ConcurrentQueue<Bytes> incomingBytes;
  ConcurrentQueue<Bytes> writePendingData;
  // A write is in flight or being started; guarded by writePendingData's object lock.
  bool sendingData = false;

  // --- the I/O thread's own ---
  std::shared_ptr<asio::ip::tcp::socket> client;
  std::shared_ptr<TlsStream> attemptStream;
  Endpoint remoteEndPoint;
  std::string remoteHostName;
  // Read from the settings when the attempt started.
  std::string tlsHostName;
  std::string trustedRootsFile;
  // Zero: no limit.
  std::chrono::steady_clock::duration silenceLimit{};
  // When the last bytes of the current connection arrived.
  std::chrono::steady_clock::time_point lastReceived;
  std::vector<ClientCertificate> clientCertificates;
  // Completions of an attempt that a newer one replaced are ignored.
  std::uint64_t attempt = 0;
  bool timedOut = false;
  bool trustRefused = false;
  // What was wrong with the server's certificate, in words, for the refusal's text.
  std::vector<std::string> refusalReasons;

  std::thread ioThread;
};

// Belongs to the client that made it and must not outlive it: its socket lives in
// that client's I/O context.
class SecureTcpClient::TlsStream : public std::enable_shared_from_this<TlsStream> {
 public:
  TlsStream(std::shared_ptr<asio::ip::tcp::socket> socket, asio::ssl::context context);
  // Authenticated and not closed.
  bool CanRead() const { return authenticated.load() && !closed.load(); }
  bool IsClosed() const { return closed.load(); }
  // Closes the stream and the TCP connection under it; safe from any thread, and
  // only the first call does anything. Operations in flight end with an error.
  void Close();

 private:
  friend class SecureTcpClient;
  const SecureTcpClient* owner = nullptr;
  std::shared_ptr<asio::ip::tcp::socket> socket;
  asio::ssl::context context;
  asio::ssl::stream<asio::ip::tcp::socket&> stream;
  std::atomic<bool> authenticated{false};
  std::atomic<bool> closed{false};
};

}  // namespace meridian
