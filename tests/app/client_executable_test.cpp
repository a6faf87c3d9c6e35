// The meridian-client executable as a person starts it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "net/network_interface.h"
#include "server/net/game_server.h"
#include "support/temp_dir.h"
#include "support/tls_test_server.h"

namespace {

struct Finished {
  int status;
  std::string output;  // stdout and stderr together
};

Finished run(const std::string& arguments) {
  std::string command = std::string("env -u MERIDIAN_PASSWORD DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent ") +
                        MERIDIAN_CLIENT_EXE + " " + arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  std::string output;
  std::array<char, 4096> buffer;
  while (std::size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) output.append(buffer.data(), n);
  int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

TEST(ClientExecutable, HelpListsTheFlags) {
  Finished help = run("--help");
  EXPECT_EQ(help.status, 0);
  for (const char* flag : {"--server", "--port", "--tls-host", "--ca", "--data-dir", "--user", "--password-file",
                           "--character", "--gps", "--compass", "--frames", "--duration", "--fps", "--log-file",
                           "--log-level"}) {
    EXPECT_NE(help.output.find(flag), std::string::npos) << flag;
  }
}

TEST(ClientExecutable, BadFlagEndsWithUsageError) {
  Finished bad = run("--no-such-flag");
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.output.find("--no-such-flag"), std::string::npos);
}

TEST(ClientExecutable, BadLocationSourceIsAUsageError) {
  meridian::testing::TempDir dir;
  Finished bad = run("--frames 1 --gps nowhere --data-dir " + (dir / "Data").string());
  EXPECT_EQ(bad.status, 2) << bad.output;
  EXPECT_NE(bad.output.find("meridian-client: "), std::string::npos) << bad.output;
}

TEST(ClientExecutable, RunsItsFramesAndClosesTheNetwork) {
  meridian::testing::TempDir dir;
  Finished ran = run("--frames 3 --fps 60 --port 9 --data-dir " + (dir / "Data").string());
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
    execl(MERIDIAN_CLIENT_EXE, MERIDIAN_CLIENT_EXE, "--port", "9", "--data-dir", dataDir.c_str(), nullptr);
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

// The client as a child process whose stdout and stderr the test reads.
class ClientProcess {
 public:
  ClientProcess(const std::vector<std::string>& arguments, const std::string& password) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      dup2(out[1], 2);
      setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
      setenv("MERIDIAN_PASSWORD", password.c_str(), 1);
      std::vector<char*> argv{const_cast<char*>(MERIDIAN_CLIENT_EXE)};
      for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(MERIDIAN_CLIENT_EXE, argv.data());
      _exit(127);
    }
    close(out[1]);
    out_ = out[0];
  }
  ~ClientProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(out_);
  }

  // Reads until the output holds text; false when the client ends or the time is up.
  bool readUntil(const std::string& text, std::chrono::seconds timeout = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (output_.find(text) == std::string::npos) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !readSome(static_cast<int>(left.count()))) return false;
    }
    return true;
  }

  // Reads the rest of the output and returns the exit status.
  int wait() {
    while (readSome(20000)) {
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  const std::string& output() const { return output_; }
  pid_t pid() const { return pid_; }

 private:
  bool readSome(int timeoutMs) {
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return false;
    char buffer[4096];
    ssize_t n = read(out_, buffer, sizeof buffer);
    if (n <= 0) return false;
    output_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int out_ = -1;
  std::string output_;
};

class ClientAgainstServer : public ::testing::Test {
 protected:
  using Certificates = meridian::testing::TlsTestCertificates;

  std::vector<std::string> arguments(const meridian::testing::TlsTestServer& server) {
    return {"--port", std::to_string(server.port()), "--tls-host", Certificates::kHostName, "--ca", caFile.string(),
            "--data-dir", (dir / "Data").string(), "--fps", "30", "--duration", "60"};
  }

  meridian::testing::TempDir dir;
  std::filesystem::path caFile = dir.write("ca.pem", Certificates::shared().trustedCa.pem().certificatePem);
};

TEST_F(ClientAgainstServer, LogsInEntersTheGameAndEndsOnLogout) {
  meridian::testing::TlsTestServer server(Certificates::shared().server);
  std::vector<std::string> args = arguments(server);
  args.insert(args.end(), {"--user", "alice"});
  ClientProcess client(args, "hunter2");

  std::shared_ptr<meridian::testing::TlsTestConnection> connection = server.accept();
  ASSERT_TRUE(connection) << client.output();
  EXPECT_EQ(connection->readText(), "LOGIN alice " + meridian::NetworkInterface::passwordDigest("hunter2"));
  ASSERT_TRUE(connection->writeFrame("LCLWC \nx\n42\n7"));
  EXPECT_TRUE(client.readUntil("Showing scene encounter")) << client.output();
  ASSERT_TRUE(connection->writeFrame("LOGOUT"));
  EXPECT_EQ(client.wait(), 0) << client.output();
  EXPECT_NE(client.output().find("Closing Socket"), std::string::npos);
  EXPECT_EQ(client.output().find("hunter2"), std::string::npos);
  EXPECT_EQ(client.output().find(meridian::NetworkInterface::passwordDigest("hunter2")), std::string::npos);
}

TEST_F(ClientAgainstServer, RefusedCertificateEndsWithItsReason) {
  meridian::testing::TlsTestServer server(Certificates::shared().untrusted);
  ClientProcess client(arguments(server), "");
  EXPECT_EQ(client.wait(), 1) << client.output();
  const std::string& out = client.output();
  std::size_t last = out.rfind("meridian-client: ");
  ASSERT_NE(last, std::string::npos) << out;
  EXPECT_EQ(out.substr(last),
            "meridian-client: The server's certificate was refused: check the trusted roots and the TLS host name\n");
}

// The client against the development server itself, both as they are shipped.
class ClientAgainstDevelopmentServer : public ::testing::Test {
 protected:
  void SetUp() override {
    meridian::server::ServerSettings settings;
    settings.listenPort = 0;
    settings.dataDir = dir.path() / "server";
    settings.passwordIterations = 1000;
    settings.seed = 7;
    server = std::make_unique<meridian::server::GameServer>(settings);
    server->start();
  }
  void TearDown() override {
    if (server) server->stop();
  }

  std::vector<std::string> arguments(std::initializer_list<std::string> more) {
    std::vector<std::string> args{"--port", std::to_string(server->endpoint().port()), "--ca",
                                  server->caFile().string(), "--data-dir", (dir / "client" / "Data").string(),
                                  "--fps", "30", "--duration", "60", "--user", "walker"};
    args.insert(args.end(), more);
    return args;
  }

  meridian::testing::TempDir dir;
  std::unique_ptr<meridian::server::GameServer> server;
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
  }
  {
    // Later: the same account again goes straight into the game with its character.
    ClientProcess client(arguments({"--create-account", "walker@example.com"}), "s3cret!");
    ASSERT_TRUE(client.readUntil("exists already; logging in")) << client.output();
    ASSERT_TRUE(client.readUntil("Showing scene encounter")) << client.output();
    EXPECT_EQ(client.output().find("Showing scene Character_select"), std::string::npos);
    // The server going down tells its players "LOGOUT": a clean end.
    server->stop();
    EXPECT_EQ(client.wait(), 0) << client.output();
  }
}

}  // namespace
