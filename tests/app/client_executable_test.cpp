// The meridian-client executable as a person starts it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <string>

#include "support/temp_dir.h"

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

}  // namespace
