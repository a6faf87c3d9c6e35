#pragma once
// The meridian-client executable as a child process (support/child_process.h).

#include <sys/wait.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace meridian::testing {

// The client opens no window on a developer's desktop unless a test asks for one.
inline std::vector<std::string> headlessUnlessWindowed(std::vector<std::string> arguments) {
  for (const std::string& a : arguments) {
    if (a == "--window" || a == "--headless" || a == "--screenshot") return arguments;
  }
  arguments.insert(arguments.begin(), "--headless");
  return arguments;
}

// Nor does a developer's own configuration file change what a test runs.
inline std::vector<std::string> withoutUserConfig(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "--no-user-config");
  return arguments;
}

// The simulated phone of the tests, a fixed point with a compass pointing north, unless
// a test names its own position or compass: the client's own default asks the device.
// A replay's phone is its record's.
inline constexpr const char* kTestPosition = "fixed:47.3769,8.5417";
inline std::vector<std::string> simulatedPhoneUnlessGiven(std::vector<std::string> arguments) {
  bool gps = false, compass = false;
  for (const std::string& a : arguments) {
    if (a == "--replay" || a.starts_with("--replay=")) return arguments;
    gps = gps || a == "--gps" || a.starts_with("--gps=");
    compass = compass || a == "--compass" || a.starts_with("--compass=");
  }
  if (!gps) arguments.insert(arguments.end(), {"--gps", kTestPosition});
  if (!compass) arguments.insert(arguments.end(), {"--compass", "0"});
  return arguments;
}

class ClientProcess : public ChildProcess {
 public:
  ClientProcess(const std::vector<std::string>& arguments, const std::string& password,
                const std::optional<Terminal>& terminal = std::nullopt)
      : ChildProcess(MERIDIAN_CLIENT_EXE,
                     withoutUserConfig(simulatedPhoneUnlessGiven(headlessUnlessWindowed(arguments))), password,
                     terminal) {}
};

// A count of the summary the client prints at its end ("Reconnections: 1"), the last
// one when the output holds several; none when the line is missing.
inline std::optional<std::uint64_t> summaryCount(const std::string& output, const std::string& name) {
  const std::size_t at = output.rfind("\n" + name + ": ");
  if (at == std::string::npos) return std::nullopt;
  return std::stoull(output.substr(at + name.size() + 3));
}

struct FinishedClient {
  int status;
  std::string output;
};

// A shell command run to its end: its exit status and what it wrote to stdout.
inline FinishedClient runCommandToEnd(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot run " + command);
  std::string output;
  std::array<char, 4096> buffer;
  while (std::size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) output.append(buffer.data(), n);
  int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

// The client run to its end through the shell, with no password in its environment and
// no session bus. The arguments may redirect ("2>&1" for stderr too).
inline FinishedClient runClientToEnd(const std::string& arguments) {
  // A replay's phone is its record's.
  std::string phone;
  if (arguments.find("--replay") == std::string::npos) {
    if (arguments.find("--gps") == std::string::npos) phone += std::string(" --gps ") + kTestPosition;
    if (arguments.find("--compass") == std::string::npos) phone += " --compass 0";
  }
  return runCommandToEnd(std::string("env -u MERIDIAN_PASSWORD DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent ") +
                         MERIDIAN_CLIENT_EXE + " --no-user-config --headless" + phone + " " + arguments);
}

}  // namespace meridian::testing
