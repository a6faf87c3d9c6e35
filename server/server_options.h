#pragma once
// The command line of meridian-server (and the optional config file it names).

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "server/server_settings.h"

namespace meridian::server {

struct CommandLine {
  ServerSettings settings;
  // Set when the program should end at once (help, version, or a bad option), with this code
  // and the text to print.
  std::optional<int> exitCode;
  std::string output;
  // --client-config: print clientConfigText instead of serving.
  bool clientConfig = false;
};

CommandLine parseCommandLine(int argc, const char* const* argv);

// The client's configuration (TOML of its long flag names) that reaches and trusts the
// server of these settings, whose clients trust `caFile` (none: the system's roots).
std::string clientConfigText(const ServerSettings& settings, const std::filesystem::path& caFile);

// "ADDR:PORT" or "[IPv6]:PORT"; throws std::invalid_argument.
std::pair<std::string, std::uint16_t> parseListen(const std::string& text);

}  // namespace meridian::server
