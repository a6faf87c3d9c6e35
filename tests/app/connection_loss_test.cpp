// The client executable against a server that goes away: closed with or without a TLS
// goodbye, before the login and in the game.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/client_process.h"
#include "support/temp_dir.h"
#include "support/tls_test_server.h"

namespace {

using meridian::testing::ClientProcess;
using meridian::testing::TlsTestCertificates;
using meridian::testing::TlsTestConnection;
using meridian::testing::TlsTestServer;

constexpr const char* kEnterTheGame = "LCLWC \nx\n42\n7";
constexpr const char* kWorkerStopped = "Client network thread shut down activated";

class ServerGoesAway : public ::testing::Test {
 protected:
  std::vector<std::string> arguments(const TlsTestServer& server, std::initializer_list<std::string> more = {}) {
    std::vector<std::string> args{"--port",     std::to_string(server.port()),
                                  "--tls-host", TlsTestCertificates::kHostName,
                                  "--ca",       caFile.string(),
                                  "--data-dir", (dir / "Data").string(),
                                  "--fps",      "30",
                                  "--duration", "60",
                                  "--user",     "alice"};
    args.insert(args.end(), more);
    return args;
  }

  meridian::testing::TempDir dir;
  std::filesystem::path caFile = dir.write("ca.pem", TlsTestCertificates::shared().trustedCa.pem().certificatePem);
};

TEST_F(ServerGoesAway, EveryEndOfTheStreamStopsTheClientAtOnce) {
  struct Case {
    const char* name;
    bool inTheGame;
    // The first bytes of a frame's length before the end.
    bool partialFrame;
    bool goodbye;
  } cases[] = {
      {"closed before the login", false, false, true},
      {"dropped before the login", false, false, false},
      {"dropped before the login after part of a frame", false, true, false},
      {"closed in the game", true, false, true},
      {"dropped in the game", true, false, false},
      {"dropped in the game after part of a frame", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TlsTestServer server(TlsTestCertificates::shared().server);
    ClientProcess client(arguments(server), "hunter2");
    std::shared_ptr<TlsTestConnection> connection = server.accept();
    ASSERT_TRUE(connection) << client.output();
    ASSERT_TRUE(connection->readText()) << client.output();  // the LOGIN
    if (c.inTheGame) {
      ASSERT_TRUE(connection->writeFrame(kEnterTheGame));
      ASSERT_TRUE(client.readUntil("Showing scene encounter")) << client.output();
      // A position report or two: the client is writing while the server goes.
      ASSERT_TRUE(connection->readText()) << client.output();
    }
    if (c.partialFrame) {
      ASSERT_TRUE(connection->write(std::vector<std::uint8_t>{0, 0, 0}));
    }
    if (c.goodbye) {
      connection->close();
    } else {
      connection->abort();
    }
    EXPECT_TRUE(client.readUntil(kWorkerStopped)) << client.output();
    EXPECT_EQ(client.wait(), 1) << client.output();
    EXPECT_NE(client.output().find("TLS read failed: the server closed the connection"), std::string::npos)
        << client.output();
  }
}

TEST_F(ServerGoesAway, AServerThatFallsSilentInTheGameIsALostConnection) {
  TlsTestServer server(TlsTestCertificates::shared().server);
  ClientProcess client(arguments(server, {"--server-silence", "1"}), "hunter2");
  std::shared_ptr<TlsTestConnection> connection = server.accept();
  ASSERT_TRUE(connection) << client.output();
  ASSERT_TRUE(connection->readText()) << client.output();
  ASSERT_TRUE(connection->writeFrame(kEnterTheGame));
  // The server keeps reading the reports and sends nothing back.
  ASSERT_TRUE(client.readUntil("Showing scene encounter")) << client.output();
  EXPECT_TRUE(client.readUntil("no message from the server for 1 s")) << client.output();
  EXPECT_EQ(client.wait(), 1) << client.output();
  EXPECT_NE(client.output().find("meridian-client: the connection to the server was closed"), std::string::npos)
      << client.output();
  EXPECT_TRUE(connection->waitForClose());
}

}  // namespace
