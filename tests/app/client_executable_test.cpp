// The meridian-client executable as a person starts it.

#include <gtest/gtest.h>
#include <sys/wait.h>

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

TEST(ClientExecutable, RunsItsFramesAndClosesTheNetwork) {
  meridian::testing::TempDir dir;
  Finished ran = run("--frames 3 --fps 60 --port 9 --data-dir " + (dir / "Data").string());
  EXPECT_EQ(ran.status, 0) << ran.output;
  EXPECT_NE(ran.output.find("Closing Socket"), std::string::npos) << ran.output;
}

}  // namespace
