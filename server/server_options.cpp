#include "server/server_options.h"

#include <CLI/CLI.hpp>

#include <sstream>
#include <stdexcept>

#include "wire/text.h"

namespace meridian::server {

// Splits at the last colon, so "[::1]:80" gives "[::1]" and "80". Text without a colon, with
// nothing before it (":80") or nothing after it ("host:") is refused. The address itself is not
// checked further.
std::pair<std::string, std::uint16_t> parseListen(const std::string& text) {
  std::size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) {
    throw std::invalid_argument("\"" + text + "\" is not ADDR:PORT");
  }
  std::string address = text.substr(0, colon);
  if (address.front() == '[') {
    // A bracketed address needs at least one character inside: "[]" has length 2 and is refused.
    if (address.back() != ']' || address.size() < 3) throw std::invalid_argument("\"" + text + "\" is not [ADDR]:PORT");
    address = address.substr(1, address.size() - 2);
  }
  std::int32_t port;
  try {
    port = text::parseInt32(text.substr(colon + 1));
  } catch (const text::ParseError&) {
    // Rethrown as invalid_argument, the type that parseCommandLine catches.
    throw std::invalid_argument("\"" + text.substr(colon + 1) + "\" is not a port number");
  }
  // Checked before the narrowing cast: 65536 would otherwise become 0, which asks for a free port.
  if (port < 0 || port > 65535) throw std::invalid_argument("port " + std::to_string(port) + " is out of range");
  return {address, static_cast<std::uint16_t>(port)};
}

CommandLine parseCommandLine(int argc, const char* const* argv) {
  CommandLine result;
  ServerSettings& s = result.settings;
  // Named, so that the usage line says the program's name however it was started.
  CLI::App app{"meridian-server: the development game server of Meridian", "meridian-server"};
  app.set_version_flag("--version", std::string("meridian-server ") + MERIDIAN_VERSION, "Print the version and exit");
  app.set_config("--config", "", "Read options from this file (TOML or INI, keys are the long option names)")
      ->type_name("FILE");

  std::string listen = s.listenAddress + ":" + std::to_string(s.listenPort);
  std::string dataDir, certFile, keyFile, logFile;
  app.add_flag("--client-config", result.clientConfig,
               "Print the settings a client needs for this server, as TOML for the client's configuration file "
               "(the TLS material is made first when missing), and exit");
  app.add_option("--listen", listen, "Address and port to accept clients on; port 0 picks a free one")
      ->capture_default_str();
  app.add_option("--data-dir", dataDir,
                 "Folder of the database and the generated TLS material (default " + defaultDataDir().string() + ")");
  app.add_option("--tls-host", s.tlsHost, "Name in the generated server certificate")->capture_default_str();
  app.add_option("--cert", certFile, "PEM certificate chain to use instead of the generated one");
  app.add_option("--key", keyFile, "PEM private key of --cert");
  app.add_option("--seed", s.seed, "Seed of the world's randomness (0: a new one each start)");
  app.add_option("--log-file", logFile, "Also write the log to this file, rotated at 10 MiB with 3 older files kept");
  app.add_option("--log-level", s.logLevel, "debug, info, warning or error")->capture_default_str();
  app.add_option("--password-iterations", s.passwordIterations, "PBKDF2 rounds of new password hashes")
      ->capture_default_str()
      ->check(CLI::Range(1, 10'000'000));
  app.add_option("--max-frame-length", s.maxFrameLength,
                 "Longest frame a logged-in client may send, and most its payload may inflate to, in bytes")
      ->capture_default_str()
      ->check(CLI::Range(std::size_t{1024}, wire::kDefaultMaxFrameLength));
  app.add_option("--max-sessions", s.maxSessions, "Connections served at once")->capture_default_str();
  app.add_option("--max-sessions-per-address", s.maxSessionsPerAddress, "Connections served at once from one address")
      ->capture_default_str()
      ->check(CLI::PositiveNumber);
  app.add_option("--handshake-timeout-ms", s.handshakeTimeoutMs,
                 "A connection that has not finished its TLS handshake within this time is closed")
      ->capture_default_str()
      ->check(CLI::Range(std::int64_t{1}, std::int64_t{3'600'000}));
  std::int64_t loginTimeoutSeconds = s.loginTimeoutMs / 1000;
  app.add_option("--login-timeout-s", loginTimeoutSeconds,
                 "A connection that has not logged in this many seconds after its handshake is refused and closed "
                 "(a person filling in the account form needs a minute or two)")
      ->capture_default_str()
      ->check(CLI::Range(std::int64_t{1}, std::int64_t{3600}));
  app.add_option("--spawn-radius", s.world.spawnRadius,
                 "Monsters appear between 30 m and this many metres around each player (at most the view, 250 m)")
      ->capture_default_str()
      ->check(CLI::Range(40.0, 250.0));
  app.add_option("--monsters-per-player", s.world.monstersPerPlayer,
                 "Monsters kept alive around each player (a crowd for load and soak runs)")
      ->capture_default_str()
      ->check(CLI::Range(0, 5000));
  app.add_option("--xp-rate", s.world.experienceRate, "Experience given is multiplied by this")
      ->capture_default_str()
      ->check(CLI::Range(0.0, 1000.0));
  app.add_option("--loot-chance", s.world.lootChance,
                 "Chance that a monster carries loot, 0 to 1 (default: each kind's own)")
      ->check(CLI::Range(0.0, 1.0));
  app.add_flag("--allow-core-dumps", s.allowCoreDumps,
               "Leave core dumps as the system has them, for debugging (off otherwise: a dump would hold keys and "
               "sessions)");
  app.add_option("--max-messages-per-second", s.world.maxMessagesPerSecond,
                 "Most messages a client is sent in a second, however crowded its view")
      ->capture_default_str()
      ->check(CLI::Range(12, 100000));

  std::ostringstream out, err;
  try {
    app.parse(argc, argv);
    auto [address, port] = parseListen(listen);
    s.listenAddress = address;
    s.listenPort = port;
    s.dataDir = dataDir.empty() ? defaultDataDir() : std::filesystem::path(dataDir);
    s.certFile = certFile;
    s.keyFile = keyFile;
    s.logFile = logFile;
    s.loginTimeoutMs = loginTimeoutSeconds * 1000;
    if (certFile.empty() != keyFile.empty()) throw std::invalid_argument("--cert and --key go together");
    if (result.clientConfig && port == 0) throw std::invalid_argument("--client-config needs a port other than 0");
  } catch (const CLI::ParseError& e) {
    result.exitCode = app.exit(e, out, err);
    result.output = out.str() + err.str();
    // A bad command line, as for the client and as usage errors go.
    if (*result.exitCode != 0) result.exitCode = 2;
  } catch (const std::invalid_argument& e) {
    result.exitCode = 2;
    result.output = std::string("meridian-server: ") + e.what() + "\n";
  }
  return result;
}

namespace {

// A TOML basic string.
std::string tomlString(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace

std::string clientConfigText(const ServerSettings& settings, const std::filesystem::path& caFile) {
  // A server on every address is reached on this machine's loopback.
  const std::string& address = settings.listenAddress;
  const bool everywhere = address == "0.0.0.0" || address == "::" || address.empty();
  std::string text = "# meridian-client's settings for meridian-server on " + address + ":" +
                     std::to_string(settings.listenPort) + ", as meridian-server --client-config prints them.\n";
  text += "server = " + tomlString(everywhere ? "127.0.0.1" : address) + "\n";
  text += "port = " + std::to_string(settings.listenPort) + "\n";
  text += "tls-host = " + tomlString(settings.tlsHost) + "\n";
  if (!caFile.empty()) {
    text += "ca = " + tomlString(std::filesystem::absolute(caFile).string()) + "\n";
  } else {
    text += "# The certificate is the one given with --cert: the client trusts it through the system's roots.\n";
  }
  return text;
}

}  // namespace meridian::server
