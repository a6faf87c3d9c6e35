// The meridian-client executable as a person starts it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/client_process.h"
#include "app/development_server_test.h"
#include "net/network_interface.h"
#include "server/net/game_server.h"
#include "support/temp_dir.h"
#include "support/tls_test_server.h"

namespace {

using Finished = meridian::testing::FinishedClient;

// stdout and stderr together.
Finished run(const std::string& arguments) { return meridian::testing::runClientToEnd(arguments + " 2>&1"); }

TEST(ClientExecutable, HelpListsTheFlags) {
  Finished help = run("--help");
  EXPECT_EQ(help.status, 0);
  for (const char* flag :
       {"--server", "--port", "--tls-host", "--ca", "--data-dir", "--user", "--password-file", "--character",
        "--autoplay", "--gps", "--compass", "--frames", "--duration", "--fps", "--log-file", "--log-level"}) {
    EXPECT_NE(help.output.find(flag), std::string::npos) << flag;
  }
}

TEST(ClientExecutable, BadFlagEndsWithUsageError) {
  Finished bad = run("--no-such-flag");
  // Status 2 stands for a command line or environment the client cannot start with; a refused
  // certificate or login further down ends with 1.
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.output.find("--no-such-flag"), std::string::npos);
}

TEST(ClientExecutable, BadLocationSourceIsAUsageError) {
  meridian::testing::TempDir dir;
  // The limit of one frame ends the run even if the bad source were accepted, so the test would
  // fail instead of hanging. The temporary data folder keeps the run away from the person's own
  // files.
  Finished bad = run("--frames 1 --gps nowhere --data-dir " + (dir / "Data").string());
  EXPECT_EQ(bad.status, 2) << bad.output;
  EXPECT_NE(bad.output.find("meridian-client: "), std::string::npos) << bad.output;
}

TEST(ClientExecutable, ARecordThroughASymbolicLinkIsAUsageError) {
  meridian::testing::TempDir dir;
  const std::filesystem::path target = dir.write("elsewhere", "kept\n");
  std::filesystem::create_symlink(target, dir / "record.jsonl");
  Finished refused =
      run("--frames 1 --port 9 --data-dir " + (dir / "Data").string() + " --record " + (dir / "record.jsonl").string());
  EXPECT_EQ(refused.status, 2) << refused.output;
  EXPECT_NE(refused.output.find("it is a symbolic link"), std::string::npos) << refused.output;
  EXPECT_EQ(meridian::testing::TempDir::read(target), "kept\n");
}

TEST(ClientExecutable, AWindowWithoutADisplayIsRefusedWithTheReason) {
  meridian::testing::TempDir dir;
  // SDL would fall back to a window nobody sees.
  const std::string command = std::string("env -u DISPLAY -u WAYLAND_DISPLAY ") + MERIDIAN_CLIENT_EXE +
                              " --no-user-config --window --frames 3 --port 9 --data-dir " + (dir / "Data").string() +
                              " 2>&1";
  const Finished refused = meridian::testing::runCommandToEnd(command);
  EXPECT_EQ(refused.status, 2) << refused.output;
  EXPECT_NE(refused.output.find("meridian-client: cannot open a window: "), std::string::npos) << refused.output;
}

TEST(ClientExecutable, RunsItsFramesAndClosesTheNetwork) {
  meridian::testing::TempDir dir;
  Finished ran = run("--frames 3 --fps 60 --port 9 --data-dir " + (dir / "Data").string());
  // This test starts no server, yet the status is 0: reaching the frame limit is a normal end
  // whatever became of the connection.
  EXPECT_EQ(ran.status, 0) << ran.output;
  EXPECT_NE(ran.output.find("Closing Socket"), std::string::npos) << ran.output;
}

TEST(ClientExecutable, TerminationEndsItThroughTheNetworkShutdown) {
  meridian::testing::TempDir dir;
  int out[2];
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  std::string dataDir = (dir / "Data").string();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(out[1], 2);
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
    execl(MERIDIAN_CLIENT_EXE, MERIDIAN_CLIENT_EXE, "--no-user-config", "--headless", "--port", "9", "--data-dir",
          dataDir.c_str(), "--gps", meridian::testing::kTestPosition, "--compass", "0", nullptr);
    _exit(127);
  }
  close(out[1]);
  // Once the main menu has started, the client is in its frame loop.
  std::string output;
  char c;
  while (output.find("Login file location") == std::string::npos && read(out[0], &c, 1) == 1) output += c;
  kill(pid, SIGTERM);
  while (read(out[0], &c, 1) == 1) output += c;
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << output;
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM) << output;
  EXPECT_NE(output.find("Closing Socket"), std::string::npos) << output;
}

using meridian::testing::ClientProcess;

class ClientAgainstServer : public ::testing::Test {
 protected:
  using Certificates = meridian::testing::TlsTestCertificates;

  std::vector<std::string> arguments(const meridian::testing::TlsTestServer& server,
                                     const std::string& tlsHost = Certificates::kHostName) {
    return {"--port",     std::to_string(server.port()), "--tls-host", tlsHost, "--ca",       caFile.string(),
            "--data-dir", (dir / "Data").string(),       "--fps",      "30",    "--duration", "60"};
  }

  meridian::testing::TempDir dir;
  // Declared after dir because its initializer writes into that folder; members are initialized in
  // the order of their declaration.
  std::filesystem::path caFile = dir.write("ca.pem", Certificates::shared().trustedCa.pem().certificatePem);
};

TEST_F(ClientAgainstServer, LogsInEntersTheGameAndEndsOnLogout) {
  meridian::testing::TlsTestServer server(Certificates::shared().server);
  std::vector<std::string> args = arguments(server);
  args.insert(args.end(), {"--user", "alice"});
  // The password travels apart from the arguments, as the client has no flag that takes one as its
  // value.
  ClientProcess client(args, "hunter2");

  std::shared_ptr<meridian::testing::TlsTestConnection> connection = server.accept();
  ASSERT_TRUE(connection) << client.output();
  EXPECT_EQ(connection->readText(), "LOGIN alice " + meridian::NetworkInterface::passwordDigest("hunter2"));
  // This reply brings the client straight into the encounter scene, without a character selection
  // in between.
  ASSERT_TRUE(connection->writeFrame("LCLWC \nx\n42\n7"));
  EXPECT_TRUE(client.readUntil("Showing scene encounter")) << client.output();
  ASSERT_TRUE(connection->writeFrame("LOGOUT"));
  EXPECT_EQ(client.wait(), 0) << client.output();
  EXPECT_NE(client.output().find("Closing Socket"), std::string::npos);
  EXPECT_EQ(client.output().find("hunter2"), std::string::npos);
  // The digest is what LOGIN carries, so it has to stay out of the output just as the password
  // itself does.
  EXPECT_EQ(client.output().find(meridian::NetworkInterface::passwordDigest("hunter2")), std::string::npos);
}

TEST_F(ClientAgainstServer, AGoodbyeBehindABurstAndTheCloseIsStillALogout) {
  meridian::testing::TlsTestServer server(Certificates::shared().server);
  std::vector<std::string> args = arguments(server);
  args.insert(args.end(), {"--user", "alice"});
  ClientProcess client(args, "hunter2");
  std::shared_ptr<meridian::testing::TlsTestConnection> connection = server.accept();
  ASSERT_TRUE(connection) << client.output();
  // Takes the login off the connection first, so that the reply below answers it as a real
  // server's would.
  ASSERT_TRUE(connection->readText());
  ASSERT_TRUE(connection->writeFrame("LCLWC \nx\n42\n7"));
  EXPECT_TRUE(client.readUntil("Showing scene encounter")) << client.output();
  // More than a frame's budget of messages, the goodbye, and the end of the stream
  // at once: the client quits when the stream ends, with the goodbye still waiting.
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(connection->writeFrame("NOTHING " + std::to_string(i)));
  ASSERT_TRUE(connection->writeFrame("LOGOUT"));
  connection->close();
  // Status 0 and no message about a closed connection: the waiting LOGOUT decides how the end is
  // reported, although the stream's end was noticed first.
  EXPECT_EQ(client.wait(), 0) << client.output();
  EXPECT_EQ(client.output().find("meridian-client: the connection to the server was closed"), std::string::npos);
}

TEST_F(ClientAgainstServer, RefusedCertificateEndsWithItsReason) {
  struct Case {
    const char* name;
    const meridian::server::PemCredentials& certificate;
    std::string tlsHost;
    // What the certificate check logs.
    const char* why;
    // Left out by the first two cases, which therefore run without --reconnect.
    bool reconnect = false;
  } cases[] = {
      {"from an untrusted authority", Certificates::shared().untrusted, Certificates::kHostName,
       "RemoteCertificateChainErrors"},
      {"for another name than the TLS host", Certificates::shared().server, "elsewhere.test",
       "RemoteCertificateNameMismatch"},
      // The trust settings must change first: nothing to retry.
      {"with --reconnect", Certificates::shared().untrusted, Certificates::kHostName, "RemoteCertificateChainErrors",
       true},
  };
  for (const Case& c : cases) {
    // The certificate is fixed when the server is constructed, so each case needs a server of its
    // own.
    meridian::testing::TlsTestServer server(c.certificate);
    std::vector<std::string> args = arguments(server, c.tlsHost);
    if (c.reconnect) args.push_back("--reconnect");
    ClientProcess client(args, "");
    EXPECT_EQ(client.wait(), 1) << c.name << "\n" << client.output();
    const std::string out = client.output();
    EXPECT_NE(out.find(c.why), std::string::npos) << c.name << "\n" << out;
    std::size_t last = out.rfind("meridian-client: ");
    // Has to stop the test here: substr with npos as its start would throw.
    ASSERT_NE(last, std::string::npos) << c.name << "\n" << out;
    // Comparing everything from the last prefix to the end shows that the reason is the final
    // thing the person reads, with nothing logged behind it.
    EXPECT_EQ(out.substr(last),
              "meridian-client: The server's certificate was refused: check the trusted roots and the TLS host name\n")
        << c.name;
  }
}

// The client against the development server itself, both as they are shipped.
class ClientAgainstDevelopmentServer : public meridian::testing::DevelopmentServerTest {
 protected:
  std::vector<std::string> arguments(std::initializer_list<std::string> more) {
    return clientArguments("walker", more);
  }
};

TEST_F(ClientAgainstDevelopmentServer, NewPlayerGetsInAndComesBackLater) {
  {
    // First visit: the account, then a character, then the game.
    ClientProcess client(arguments({"--create-account", "walker@example.com", "--character", "Wanderer"}), "s3cret!");
    ASSERT_TRUE(client.readUntil("Showing scene Character_select")) << client.output();
    ASSERT_TRUE(client.readUntil("Showing scene encounter")) << client.output();
    kill(client.pid(), SIGTERM);
    EXPECT_EQ(client.wait(), 128 + SIGTERM) << client.output();
  }
  {
    ClientProcess client(arguments({}), "wrong password");
    EXPECT_EQ(client.wait(), 1) << client.output();
    EXPECT_NE(client.output().find("meridian-client: the server refused the login: wrong user name or password"),
              std::string::npos)
        << client.output();
    EXPECT_NE(client.output().find("event: Login refused: wrong user name or password"), std::string::npos);
  }
  {
    // Later: the same account again goes straight into the game with its character.
    ClientProcess client(arguments({"--create-account", "walker@example.com"}), "s3cret!");
    ASSERT_TRUE(client.readUntil("exists already; logging in")) << client.output();
    ASSERT_TRUE(client.readUntil("Showing scene encounter")) << client.output();
    EXPECT_EQ(client.output().find("Showing scene Character_select"), std::string::npos);
    // The name taken was expected: it is no news.
    EXPECT_EQ(client.output().find("No new account"), std::string::npos) << client.output();
    // The server going down tells its players "LOGOUT": a clean end.
    gameServer->stop();
    EXPECT_EQ(client.wait(), 0) << client.output();
  }
}

}  // namespace
