// The TLS client on its own against a loopback server: arguments, the handshake
// and the certificate check, reads, writes, disposal.

#include <gtest/gtest.h>

#include <asio/ip/address.hpp>
#include <mutex>

#include "network_test.h"

namespace meridian::testing {
namespace {

using Bytes = wire::Bytes;
using Results = SecureTcpClient::SecureConnectionResults;

// A client whose callback keeps the outcome of its attempt for the test.
class Client {
 public:
  explicit Client(SecureTcpClient::CertificateValidationCallback check = &SecureTcpClient::ValidateServerCertificate)
      : tcp(
            [this](SecureTcpClient&, const Results& results) {
              {
                std::lock_guard lock(mutex);
                outcome = results;
              }
              signal.notify();
            },
            std::move(check)) {}
  // The I/O thread ends before what its callback uses, and the stream kept in the
  // outcome goes before the client it belongs to.
  ~Client() { tcp.Stop(); }

  void connect(std::uint16_t port) {
    tcp.StartConnecting("127.0.0.1", asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  }
  // Lets the next attempt's outcome be waited for.
  void forgetResult() {
    std::lock_guard lock(mutex);
    outcome.reset();
  }
  // The outcome of the attempt, once the callback has run.
  std::optional<Results> result() {
    waitFor(signal, [&] {
      std::lock_guard lock(mutex);
      return outcome.has_value();
    });
    std::lock_guard lock(mutex);
    return outcome;
  }

  SecureTcpClient tcp;

 private:
  std::mutex mutex;
  std::optional<Results> outcome;
  WorkerSignal signal;
};

using SecureTcpClientTest = NetworkTest;

TEST_F(SecureTcpClientTest, ArgumentErrorsNameTheirParameter) {
  auto paramOf = [](auto&& f) -> std::string {
    try {
      f();
    } catch (const ArgumentError& e) {
      return e.paramName() + ": " + e.message();
    }
    return "no error";
  };
  auto none = SecureTcpClient::SecureConnectionResultsCallback();
  EXPECT_EQ(paramOf([&] { SecureTcpClient c(none); }), "callback: Value cannot be null.");
  EXPECT_EQ(paramOf([&] { SecureTcpClient c(none, nullptr); }), "callback: Value cannot be null.");
  EXPECT_EQ(paramOf([&] { SecureTcpClient c(none, nullptr, SecureTcpClient::SslProtocols::Tls12); }),
            "callback: Value cannot be null.");
  EXPECT_THROW(SecureTcpClient c(none), ArgumentNullError);

  Client client;
  asio::ip::tcp::endpoint somewhere(asio::ip::make_address("127.0.0.1"), 1);
  EXPECT_EQ(paramOf([&] { client.tcp.StartConnecting("", somewhere); }),
            "remoteHostName: Value cannot be null or empty");
  EXPECT_EQ(paramOf([&] { client.tcp.StartConnecting("127.0.0.1", std::nullopt); }),
            "remoteEndPoint: Value cannot be null.");
  EXPECT_THROW(client.tcp.StartConnecting("127.0.0.1", std::nullopt), ArgumentNullError);
}

TEST_F(SecureTcpClientTest, HandshakePublishesTheStreamAndSetsTheFlagsInOrder) {
  serve();
  NetworkInterface::connecting = true;
  Client client;
  client.connect(server->port());
  std::optional<Results> result = client.result();
  ASSERT_TRUE(result);
  ASSERT_FALSE(result->AsyncException()) << result->AsyncException()->text;
  ASSERT_TRUE(result->SecureStream());
  EXPECT_EQ(result->SecureStream(), SecureTcpClient::getSSLStream());
  ASSERT_TRUE(waitFor(Worker::wakeup, [] { return SecureTcpClient::Connected.load(); }));
  EXPECT_TRUE(NetworkInterface::connected);
  EXPECT_TRUE(waitFor(Worker::wakeup, [] { return !NetworkInterface::connecting; }));
  EXPECT_TRUE(result->SecureStream()->CanRead());
  EXPECT_TRUE(server->accept());
  EXPECT_FALSE(log.contains("Something went wrong..."));
}

TEST_F(SecureTcpClientTest, RefusedCertificatesFailTheAttemptWithTheirReasons) {
  const std::string refused = "the server's certificate was refused: ";
  struct Case {
    const char* name;
    const server::PemCredentials* credentials;
    std::string hostName;
    bool systemStore;
    std::string policyLine;
    bool chainLines;
    // The error's text says which it was, in words; a date follows "expired on ".
    std::string reason;
  } cases[] = {
      {"certificate for another name", &certs().otherName, TlsTestCertificates::kHostName, false,
       "RemoteCertificateNameMismatch", false, "it is for another host: \"other.test\", not \"game.test\""},
      {"certificate from an untrusted authority", &certs().untrusted, TlsTestCertificates::kHostName, false,
       "RemoteCertificateChainErrors", true,
       "it comes from an unknown certificate authority: \"Somebody else's CA\" is not a trusted root"},
      {"expired certificate", &certs().expired, TlsTestCertificates::kHostName, false, "RemoteCertificateChainErrors",
       true, "it expired on "},
      {"our authority is not in the system's store", &certs().server, TlsTestCertificates::kHostName, true,
       "RemoteCertificateChainErrors", true,
       "it comes from an unknown certificate authority: \"Meridian test CA\" is not a trusted root"},
      {"no configured name to match", &certs().server, "", false, "RemoteCertificateNameMismatch", false,
       "no TLS host name is configured to check it against"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    serve(*c.credentials);
    Settings::current().tlsHostName = c.hostName;
    if (c.systemStore) Settings::current().trustedRootsFile.clear();
    Client client;
    client.connect(server->port());
    std::optional<Results> result = client.result();
    ASSERT_TRUE(result);
    ASSERT_TRUE(result->AsyncException());
    EXPECT_TRUE(result->AsyncException()->trustRefused);
    EXPECT_FALSE(result->SecureStream());
    EXPECT_FALSE(SecureTcpClient::Connected);
    const std::string& text = result->AsyncException()->text;
    if (c.reason.ends_with("expired on ")) {
      // "2024-05-01 10:00:00Z": the date the certificate ran out.
      EXPECT_TRUE(text.starts_with(refused + c.reason + "20") && text.ends_with("Z")) << text;
    } else {
      EXPECT_EQ(text, refused + c.reason);
    }

    // The policy errors, a tab-led line per chain problem, then the failure path.
    std::vector<LogLine> lines = log.lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.front(), (LogLine{LogLevel::Info, c.policyLine}));
    std::size_t tabbed = 0;
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
      EXPECT_TRUE(lines[i].text.starts_with("\t")) << lines[i].text;
      EXPECT_EQ(lines[i].level, LogLevel::Info);
      ++tabbed;
    }
    EXPECT_EQ(tabbed > 0, c.chainLines);
    EXPECT_EQ(lines.back(), (LogLine{LogLevel::Info, "Something went wrong..."}));
    EXPECT_TRUE(server->waitForHandshakeFailures(1));
    Settings::current().tlsHostName = TlsTestCertificates::kHostName;
    Settings::current().trustedRootsFile = (dir / "roots.pem").string();
  }
}

TEST_F(SecureTcpClientTest, TheCertificateCheckDecides) {
  // Without a check of its own the client refuses what the standard check flags...
  serve(certs().otherName);
  Client strict(nullptr);
  strict.connect(server->port());
  ASSERT_TRUE(strict.result()->AsyncException());
  EXPECT_FALSE(log.contains("RemoteCertificateNameMismatch"));

  // ...and a check that accepts it gets the connection, having seen why it was flagged.
  SecureTcpClient::CertificateCheck seen;
  Client lenient([&](SecureTcpClient&, const SecureTcpClient::CertificateCheck& check) {
    seen = check;
    return true;
  });
  lenient.connect(server->port());
  std::optional<Results> result = lenient.result();
  ASSERT_FALSE(result->AsyncException()) << result->AsyncException()->text;
  EXPECT_EQ(seen.policyErrorsText(), "RemoteCertificateNameMismatch");
  EXPECT_TRUE(seen.chainStatus.empty());
}

TEST_F(SecureTcpClientTest, FailuresBeforeTheHandshakeReachTheCallback) {
  serve();
  auto silent = TlsTestServer::silent();
  auto hangingUp = TlsTestServer::hangingUp();
  TlsTestServer gone(certs().server);
  gone.stopListening();
  const std::string roots = Settings::current().trustedRootsFile;
  struct Case {
    const char* name;
    std::uint16_t port;
    std::string rootsFile;
    std::string expectedText;
    bool trustRefused;
  } cases[] = {
      {"refused", gone.port(), roots, "could not connect to 127.0.0.1:", false},
      {"roots file missing", server->port(), (dir / "missing.pem").string(),
       "the trusted roots could not be loaded from \"", true},
      {"no answer", silent->port(), roots, "timed out", false},
      // Not the certificate's fault: tried again like any other failed attempt.
      {"closed during the handshake", hangingUp->port(), roots, "the TLS handshake with 127.0.0.1:", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    Settings::current().trustedRootsFile = c.rootsFile;
    Client client;
    // Short only where the time-out is the point, so that a slow machine fails no other case.
    client.tcp.setAttemptTimeout(c.port == silent->port() ? std::chrono::milliseconds(100) : kTlsTestTimeout);
    client.connect(c.port);
    std::optional<Results> result = client.result();
    ASSERT_TRUE(result && result->AsyncException());
    const std::string& text = result->AsyncException()->text;
    EXPECT_NE(text.find(c.expectedText), std::string::npos) << text;
    EXPECT_EQ(text.find("timed out") != std::string::npos, c.port == silent->port()) << text;
    EXPECT_EQ(result->AsyncException()->trustRefused, c.trustRefused);
    EXPECT_EQ(log.lines(), (std::vector<LogLine>{{LogLevel::Info, "Something went wrong..."}}));
    SecureTcpClient::OnClientConnectionAvailable(client.tcp, *result);
    EXPECT_TRUE(log.contains(LogLevel::Info, text));
  }
}

class ConnectedClient : public NetworkTest {
 protected:
  void SetUp() override {
    NetworkTest::SetUp();
    serve();
    client.connect(server->port());
    std::optional<Results> result = client.result();
    ASSERT_TRUE(result && result->SecureStream());
    stream = result->SecureStream();
    peer = server->accept();
    ASSERT_TRUE(peer);
  }
  std::optional<Bytes> nextChunk() {
    client.tcp.ReadIfPossible(stream);
    std::optional<Bytes> chunk;
    waitFor(Worker::wakeup, [&] {
      return (chunk = client.tcp.DequeueDataForRead()).has_value() || Worker::shutDown || Worker::streamEnded;
    });
    return chunk;
  }

  Client client;
  std::shared_ptr<SecureTcpClient::TlsStream> stream;
  std::shared_ptr<TlsTestConnection> peer;
};

TEST_F(ConnectedClient, AReadYieldsOneChunkOfWhatArrived) {
  Bytes sent(2000);
  for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<std::uint8_t>(i * 7);
  ASSERT_TRUE(peer->write(sent));
  EXPECT_EQ(nextChunk(), sent);
  EXPECT_FALSE(SecureTcpClient::reading);
  EXPECT_EQ(client.tcp.DequeueDataForRead(), std::nullopt);
}

TEST_F(ConnectedClient, WritesLeaveWholeAndInOrder) {
  // The first buffer is large enough to be in flight while the others queue behind it.
  Bytes expected;
  for (int i = 0; i < 40; ++i) {
    Bytes buffer(i == 0 ? 1u << 20 : 100u + static_cast<std::size_t>(i) * 37, static_cast<std::uint8_t>(i));
    expected.insert(expected.end(), buffer.begin(), buffer.end());
    client.tcp.EnqueueDataForWrite(stream, buffer);
  }
  client.tcp.EnqueueDataForWrite(stream, {});  // nothing to write
  EXPECT_EQ(peer->read(expected.size()), expected);
  EXPECT_FALSE(Worker::shutDown);
}

TEST_F(ConnectedClient, TheServerEndingTheStreamIsAReadError) {
  peer->close();
  EXPECT_EQ(nextChunk(), std::nullopt);
  // The worker takes in what came before the end, then shuts down. A goodbye is an
  // ordinary end.
  EXPECT_TRUE(Worker::streamEnded);
  EXPECT_TRUE(log.contains(LogLevel::Info, "TLS read failed: the server closed the connection"));
}

TEST_F(ConnectedClient, TheServerDroppingTheConnectionIsAReadError) {
  peer->abort();
  EXPECT_EQ(nextChunk(), std::nullopt);
  EXPECT_TRUE(Worker::streamEnded);
  EXPECT_TRUE(log.contains(LogLevel::Error, "TLS read failed: the server closed the connection without a TLS goodbye"));
}

TEST_F(ConnectedClient, DisposeClosesTheConnectionOnce) {
  client.tcp.Dispose();
  client.tcp.Close();
  EXPECT_EQ(client.tcp.disposedCount(), 2);
  EXPECT_TRUE(peer->waitForClose());
  // A write on the closed connection fails and stops the network.
  client.tcp.EnqueueDataForWrite(stream, Bytes{1, 2, 3});
  EXPECT_TRUE(waitFor(Worker::wakeup, [] { return Worker::shutDown.load(); }));
  EXPECT_TRUE(log.containsPrefix("TLS write failed: "));
}

TEST_F(ConnectedClient, ASecondCloseLeavesALaterConnectionAlone) {
  client.tcp.Dispose();
  ASSERT_TRUE(peer->waitForClose());
  // The same client connects again; only the first disposal closes anything.
  client.forgetResult();
  client.connect(server->port());
  std::optional<Results> again = client.result();
  ASSERT_TRUE(again && again->SecureStream());
  std::shared_ptr<TlsTestConnection> peer2 = server->accept();
  ASSERT_TRUE(peer2);
  client.tcp.Close();
  EXPECT_EQ(client.tcp.disposedCount(), 2);
  // Queued behind the close on the same I/O thread: it would fail had the close run.
  const Bytes sent{4, 5, 6};
  client.tcp.EnqueueDataForWrite(again->SecureStream(), sent);
  EXPECT_EQ(peer2->read(sent.size()), sent);
  EXPECT_FALSE(Worker::shutDown);
}

}  // namespace
}  // namespace meridian::testing
