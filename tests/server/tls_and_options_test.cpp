// The server's TLS material in its data folder, and its command line.

#include <gtest/gtest.h>

#include <openssl/ssl.h>
#include <sys/stat.h>

#include "server/net/certificate_authority.h"
#include "server/net/game_server.h"
#include "server/net/tls_material.h"
#include "server/server_options.h"
#include "support/temp_dir.h"
#include "support/test_client.h"

namespace meridian::server {
namespace {

using meridian::testing::TempDir;

// Masking with 0777 drops the file type bits, so the result compares directly with modes such as
// 0600. A failed stat is reported with the file's name, and the zeroed struct then yields 0
// instead of an indeterminate value.
unsigned keyFileModeOf(const std::filesystem::path& file) {
  struct stat st {};
  EXPECT_EQ(::stat(file.c_str(), &st), 0) << file;
  return st.st_mode & 0777;
}

// One sequence over a single data folder: each prepareTlsMaterial call finds the files the earlier
// calls left there, so the steps cannot be reordered.
TEST(TlsMaterial, MadeOnFirstStartReusedLaterAndReissuedForANewHostName) {
  TempDir dir;
  ServerSettings s;
  s.dataDir = dir.path() / "data";
  TlsMaterial first = prepareTlsMaterial(s);
  EXPECT_EQ(first.caFile, s.dataDir / "ca.pem");
  EXPECT_EQ(keyFileModeOf(s.dataDir / "ca-key.pem"), 0600u);
  EXPECT_EQ(keyFileModeOf(s.dataDir / "server-key.pem"), 0600u);
  const std::string ca = TempDir::read(first.caFile);
  // Rebuilt from the two files on disk, not from the returned struct. It stays in use to the end
  // of the test, so the later checks also show that the CA key never changed.
  auto authority = CertificateAuthority::fromPem(ca, TempDir::read(s.dataDir / "ca-key.pem"));
  EXPECT_TRUE(authority.hasIssued({first.certificateChainPem, first.privateKeyPem}, "localhost"));

  TlsMaterial second = prepareTlsMaterial(s);
  EXPECT_EQ(second.certificateChainPem, first.certificateChainPem);
  EXPECT_EQ(TempDir::read(second.caFile), ca);

  // Only the host name differs from the previous call. That must replace the server certificate
  // and leave the CA alone.
  s.tlsHost = "game.test";
  TlsMaterial renamed = prepareTlsMaterial(s);
  EXPECT_EQ(TempDir::read(renamed.caFile), ca) << "clients keep trusting the same CA";
  EXPECT_NE(renamed.certificateChainPem, first.certificateChainPem);
  EXPECT_TRUE(authority.hasIssued({renamed.certificateChainPem, renamed.privateKeyPem}, "game.test"));
  EXPECT_FALSE(authority.hasIssued({renamed.certificateChainPem, renamed.privateKeyPem}, "localhost"));

  // A key left readable by others is closed up; a certificate near its end is renewed.
  ::chmod((s.dataDir / "server-key.pem").c_str(), 0644);
  prepareTlsMaterial(s);
  EXPECT_EQ(keyFileModeOf(s.dataDir / "server-key.pem"), 0600u);
  // The authority signed this one itself and the name matches, so only the short lifetime passed
  // as the second argument can make the answer false.
  EXPECT_FALSE(authority.hasIssued(authority.issueServerCertificate("game.test", 10), "game.test"));

  // In the usual text form of alternative names, a comma followed by DNS: begins another entry. A
  // host name holding them must throw, not end up as two names.
  s.tlsHost = "bad,DNS:evil.test";
  EXPECT_THROW(prepareTlsMaterial(s), std::runtime_error);
}

TEST(TlsMaterial, GivenFilesAreUsedAsTheyAre) {
  TempDir dir;
  auto ca = CertificateAuthority::generate("Somebody's CA");
  auto issued = ca.issueServerCertificate("localhost");
  ServerSettings s;
  s.dataDir = dir.path() / "data";
  s.certFile = dir.write("cert.pem", issued.certificatePem);
  s.keyFile = dir.write("key.pem", issued.privateKeyPem);
  TlsMaterial m = prepareTlsMaterial(s);
  // An empty caFile means that no CA was made here. The ready line checked below names the
  // certificate file in that case.
  EXPECT_TRUE(m.caFile.empty());
  EXPECT_EQ(m.certificateChainPem, issued.certificatePem);
  EXPECT_FALSE(std::filesystem::exists(s.dataDir / "ca.pem"));

  // A client trusting that CA plays against a server started with those files.
  s.listenPort = 0;
  s.manualClock = true;
  GameServer server(s);
  server.start();
  EXPECT_NE(server.readyLine().find("(certificate: " + s.certFile.string() + ")"), std::string::npos);
  {
    // The endpoint carries the port the system picked for listenPort 0. The inner block destroys
    // the client before the server is stopped.
    testing::TestClient client(server.endpoint(), dir.write("trust.pem", ca.pem().certificatePem));
    // No account was created in this test. A reply of some kind is enough, since it proves that
    // the handshake worked and that lines travel both ways.
    client.send("LOGIN nobody 2fd4e1c67a2d28fced849ee1bb76e7391b93eb12");
    EXPECT_EQ(client.waitFor("LFL"), "LFL");
  }
  server.stop();

  // A certificate without its key is refused; nothing is generated to fill the gap.
  s.keyFile.clear();
  EXPECT_THROW(prepareTlsMaterial(s), std::runtime_error);
}

// A handshake offering only `suite` (TLS 1.2) or anything (TLS 1.3); whether it completes.
bool handshakes(const asio::ip::tcp::endpoint& server, int version, const char* suite) {
  asio::io_context io;
  asio::ssl::context tls(asio::ssl::context::tls_client);
  SSL_CTX_set_min_proto_version(tls.native_handle(), version);
  SSL_CTX_set_max_proto_version(tls.native_handle(), version);
  if (suite) {
    EXPECT_EQ(SSL_CTX_set_cipher_list(tls.native_handle(), suite), 1) << suite;
  }
  tls.set_verify_mode(asio::ssl::verify_none);
  asio::ssl::stream<asio::ip::tcp::socket> stream(io, tls);
  stream.next_layer().connect(server);
  asio::error_code ec;
  stream.handshake(asio::ssl::stream_base::client, ec);
  return !ec;
}

TEST(TlsSuites, TlsOneTwoOffersOnlyEcdheWithAeadAndOneThreeStaysAsItIs) {
  TempDir dir;
  ServerSettings s;
  s.dataDir = dir.path() / "data";
  s.listenPort = 0;
  s.manualClock = true;
  GameServer server(s);
  server.start();
  struct Case {
    const char* suite;
    bool accepted;
  } cases[] = {
      {"ECDHE-ECDSA-AES128-GCM-SHA256", true}, {"ECDHE-ECDSA-AES256-GCM-SHA384", true},
      {"ECDHE-ECDSA-CHACHA20-POLY1305", true}, {"ECDHE-ECDSA-AES128-SHA", false},
      {"ECDHE-ECDSA-AES256-SHA", false},       {"ECDHE-ECDSA-AES128-SHA256", false},
      {"ECDHE-ECDSA-AES256-SHA384", false},    {"ECDHE-ECDSA-AES128-CCM", false},
  };
  for (const Case& c : cases) EXPECT_EQ(handshakes(server.endpoint(), TLS1_2_VERSION, c.suite), c.accepted) << c.suite;
  EXPECT_TRUE(handshakes(server.endpoint(), TLS1_3_VERSION, nullptr));
  server.stop();
}

TEST(CommandLine, TheClientsConfigurationReachesAndTrustsTheServer) {
  ServerSettings settings;
  settings.listenAddress = "0.0.0.0";
  settings.listenPort = 17000;
  settings.tlsHost = "game.test";
  EXPECT_EQ(clientConfigText(settings, "/home/a \"b\"/ca.pem").substr(clientConfigText(settings, "").find('\n') + 1),
            "server = \"127.0.0.1\"\nport = 17000\ntls-host = \"game.test\"\nca = \"/home/a \\\"b\\\"/ca.pem\"\n");
  settings.listenAddress = "192.168.1.5";
  const std::string own = clientConfigText(settings, "");
  EXPECT_NE(own.find("\nserver = \"192.168.1.5\"\n"), std::string::npos) << own;
  EXPECT_EQ(own.find("\nca ="), std::string::npos) << own;

  // A port picked at start cannot be told beforehand.
  const char* anyPort[] = {"meridian-server", "--client-config", "--listen", "127.0.0.1:0"};
  CommandLine refused = parseCommandLine(4, anyPort);
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_NE(refused.output.find("--client-config needs a port other than 0"), std::string::npos) << refused.output;
  const char* asked[] = {"meridian-server", "--client-config"};
  EXPECT_TRUE(parseCommandLine(2, asked).clientConfig);
}

TEST(CommandLine, ListenAddresses) {
  EXPECT_EQ(parseListen("127.0.0.1:16777"), (std::pair<std::string, std::uint16_t>{"127.0.0.1", 16777}));
  EXPECT_EQ(parseListen("0.0.0.0:0"), (std::pair<std::string, std::uint16_t>{"0.0.0.0", 0}));
  // The brackets separate the colons of an IPv6 address from the one before the port, and they are
  // stripped from the result.
  EXPECT_EQ(parseListen("[::1]:9000"), (std::pair<std::string, std::uint16_t>{"::1", 9000}));
  // Missing parts, a port above 65535 such as 70000, a negative or non-numeric one, and an
  // unclosed bracket all throw.
  for (const char* bad : {"", "127.0.0.1", ":80", "host:", "h:70000", "h:-1", "h:x", "[::1:80"}) {
    EXPECT_THROW(parseListen(bad), std::invalid_argument) << bad;
  }
}

TEST(CommandLine, FlagsAndAConfigFile) {
  TempDir dir;
  auto config =
      dir.write("server.ini", "listen = \"0.0.0.0:17000\"\ntls-host=game.test\nseed=5\nhandshake-timeout-ms=250\n");
  const std::string configArg = config.string(), dataArg = (dir.path() / "d").string();
  const char* argv[] = {"meridian-server",
                        "--config",
                        configArg.c_str(),
                        "--data-dir",
                        dataArg.c_str(),
                        "--seed",
                        "9",
                        "--spawn-radius",
                        "40",
                        "--xp-rate",
                        "4",
                        "--loot-chance",
                        "1",
                        "--monsters-per-player",
                        "300",
                        "--login-timeout-s",
                        "45"};
  CommandLine c = parseCommandLine(17, argv);
  ASSERT_FALSE(c.exitCode) << c.output;
  EXPECT_EQ(c.settings.listenAddress, "0.0.0.0");
  EXPECT_EQ(c.settings.listenPort, 17000);
  EXPECT_EQ(c.settings.tlsHost, "game.test");
  EXPECT_EQ(c.settings.seed, 9u) << "a flag wins over the file";
  EXPECT_EQ(c.settings.dataDir, dir.path() / "d");
  EXPECT_EQ(c.settings.handshakeTimeoutMs, 250);
  EXPECT_EQ(c.settings.loginTimeoutMs, 45000);
  EXPECT_EQ(c.settings.world.spawnRadius, 40.0);
  EXPECT_EQ(c.settings.world.monstersPerPlayer, 300);
  EXPECT_EQ(c.settings.world.experienceRate, 4.0);
  EXPECT_EQ(c.settings.world.lootChance, 1.0);

  const char* defaults[] = {"meridian-server"};
  CommandLine d = parseCommandLine(1, defaults);
  EXPECT_EQ(d.settings.listenAddress, "127.0.0.1");
  EXPECT_EQ(d.settings.listenPort, 16777);
  EXPECT_EQ(d.settings.tlsHost, "localhost");
  EXPECT_EQ(d.settings.handshakeTimeoutMs, 15000);
  EXPECT_EQ(d.settings.loginTimeoutMs, 120000);
  EXPECT_FALSE(d.settings.dataDir.empty());
  EXPECT_EQ(d.settings.world.experienceRate, 1.0);
  EXPECT_LT(d.settings.world.lootChance, 0.0) << "each kind's own";

  // However it was started, the usage line names the program.
  const char* help[] = {"/usr/bin/meridian-server", "--help"};
  CommandLine h = parseCommandLine(2, help);
  EXPECT_EQ(h.exitCode, 0);
  EXPECT_NE(h.output.find("--listen"), std::string::npos);
  EXPECT_NE(h.output.find("\nUsage: meridian-server [OPTIONS]\n"), std::string::npos) << h.output;

  const char* halfTls[] = {"meridian-server", "--cert", "c.pem"};
  EXPECT_EQ(parseCommandLine(3, halfTls).exitCode, 2);
  const char* unknown[] = {"meridian-server", "--fly"};
  EXPECT_EQ(parseCommandLine(2, unknown).exitCode, 2);
  const char* badListen[] = {"meridian-server", "--listen", "nowhere"};
  EXPECT_EQ(parseCommandLine(3, badListen).exitCode, 2);
  // Nothing spawns within the inner 30 m nor is seen beyond the view's 250 m; a chance is at most 1.
  for (auto [flag, value] :
       {std::pair{"--spawn-radius", "39"}, std::pair{"--spawn-radius", "251"}, std::pair{"--loot-chance", "1.5"},
        std::pair{"--xp-rate", "-1"}, std::pair{"--login-timeout-s", "0"}}) {
    const char* bad[] = {"meridian-server", flag, value};
    EXPECT_EQ(parseCommandLine(3, bad).exitCode, 2) << flag << " " << value;
  }
}

}  // namespace
}  // namespace meridian::server
