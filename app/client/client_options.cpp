#include "client_options.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "client_config_file.h"
#include "settings/settings.h"

namespace meridian::app {
namespace {

constexpr const char* kPasswordVariable = "MERIDIAN_PASSWORD";

// The most a file named on the command line may hold: a config is a few dozen lines,
// a password file one. Anything larger, or anything but a regular file (/dev/zero, a
// FIFO, a terminal), is refused before it is read.
constexpr std::size_t kMostConfigBytes = 1u << 20;
constexpr std::size_t kMostPasswordFileBytes = 4u << 10;

// Why the file cannot be read whole within `most` bytes ("" when it can), and with
// `content` given, its bytes. It is opened without waiting, so that a FIFO with no
// writer holds nothing up, and never more than most + 1 bytes are read, so a file
// that grows after the check is still refused.
std::string readWithin(const std::string& path, std::size_t most, const char* mostText,
                       std::string* content = nullptr) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return "cannot read " + path + ": " + std::strerror(errno);
  const struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat status {};
  if (::fstat(fd, &status) != 0) return "cannot read " + path + ": " + std::strerror(errno);
  if (!S_ISREG(status.st_mode)) return path + " is not a regular file";
  std::string tooLarge = path + " is larger than " + mostText;
  if (static_cast<std::uintmax_t>(status.st_size) > most) return tooLarge;
  if (!content) return {};
  content->assign(most + 1, '\0');
  std::size_t got = 0;
  while (got < content->size()) {
    const ssize_t n = ::read(fd, content->data() + got, content->size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return "cannot read " + path + ": " + std::strerror(errno);
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got > most) return tooLarge;
  content->resize(got);
  return {};
}

// A command-line check that the named file can be read within `most` bytes.
CLI::Validator readableWithin(std::size_t most, const char* mostText) {
  // The validator has no name of its own, so the help shows the option's type name (FILE)
  // rather than the validator's; the option's text states the size bound.
  return CLI::Validator([most, mostText](std::string& path) { return readWithin(path, most, mostText); }, "");
}

// Keys a file may not hold: what only a command line asks for.
bool commandLineOnly(const std::string& key) {
  return key == "help" || key == "version" || key == "config" || key == "no-user-config" || key == "zones";
}

// Keys that are one setting between them: the last one given wins over the others.
const char* otherOfPair(const std::string& key) {
  if (key == "window") return "headless";
  if (key == "headless") return "window";
  return nullptr;
}

struct FileEntry {
  std::string file;
  ConfigEntry entry;
};

// The entries of the files in order, a later file's key replacing an earlier one's.
std::vector<FileEntry> layeredEntries(const std::vector<std::string>& files) {
  std::vector<FileEntry> layered;
  for (const std::string& file : files) {
    std::string content;
    if (std::string problem = readWithin(file, kMostConfigBytes, "1 MiB", &content); !problem.empty()) {
      throw CLI::FileError(problem, CLI::ExitCodes::FileError);
    }
    std::vector<ConfigEntry> entries;
    try {
      entries = readConfigFile(content, file);
    } catch (const ConfigFileError& e) {
      throw CLI::ParseError(e.what(), CLI::ExitCodes::ConfigError);
    }
    for (ConfigEntry& entry : entries) {
      const char* other = otherOfPair(entry.key);
      std::erase_if(layered, [&](const FileEntry& earlier) {
        return earlier.entry.key == entry.key || (other && earlier.entry.key == other);
      });
      layered.push_back({file, std::move(entry)});
    }
  }
  return layered;
}

// Puts the files' settings into the options the command line did not set, each
// checked as the flag would be; a refusal names the file, the line and the key.
void applyConfigFiles(CLI::App& cli, const std::vector<std::string>& files) {
  for (const FileEntry& given : layeredEntries(files)) {
    const ConfigEntry& entry = given.entry;
    const std::string where = given.file + ":" + std::to_string(entry.line) + ": " + entry.key;
    CLI::Option* option = commandLineOnly(entry.key) ? nullptr : cli.get_option_no_throw("--" + entry.key);
    if (!option) throw CLI::ParseError(where + ": not a setting of meridian-client", CLI::ExitCodes::ConfigError);
    const char* other = otherOfPair(entry.key);
    if (option->count() > 0 || (other && cli.count(std::string("--") + other) > 0)) continue;
    try {
      if (option->get_expected_min() == 0) {
        if (!entry.isBool) throw CLI::ParseError("takes true or false", CLI::ExitCodes::ConfigError);
        option->add_result(option->get_flag_value(entry.key, entry.values.front()));
      } else {
        if (entry.isArray && option->get_items_expected_max() <= 1) {
          throw CLI::ParseError("takes one value, not an array", CLI::ExitCodes::ConfigError);
        }
        option->add_result(entry.values);
      }
      option->run_callback();
    } catch (const CLI::ParseError& e) {
      std::string why = where + ": ";
      // CLI11 begins its reasons with the flag's name, which `where` already says.
      const std::string_view reason = e.what();
      const std::string flag = "--" + entry.key + ": ";
      why += reason.substr(reason.rfind(flag, 0) == 0 ? flag.size() : 0);
      throw CLI::ParseError(why, CLI::ExitCodes::ConfigError);
    }
  }
}

// The first line of the file, without its line end.
std::string readPasswordFile(const std::string& path) {
  std::string content;
  if (std::string problem = readWithin(path, kMostPasswordFileBytes, "4 KiB", &content); !problem.empty()) {
    throw CLI::ValidationError("--password-file", problem);
  }
  std::string line = content.substr(0, content.find('\n'));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// Each against the descriptors of the game scene's zone plugins.
std::vector<ZoneSetting> checkZoneSettings(const std::vector<std::string>& texts) {
  // Loads the game scene and resets the engine, so it runs once for the whole list and must not
  // run during a session.
  std::vector<ZonePluginListing> plugins = gameSceneZonePlugins();
  std::vector<ZoneSetting> settings;
  for (const std::string& text : texts) {
    try {
      settings.push_back(parseZoneSetting(text));
      // Only the form was checked so far; this holds the name and value against the plugins. Order
      // and repeated names are kept, since the settings are later written one after another.
      ZoneHost::check(plugins, settings.back().name, settings.back().value);
    } catch (const ZoneError& e) {
      // Rethrown as a parser error so that the catch in parseClientCommandLine reports it like any
      // bad flag; the first bad setting ends the check.
      throw CLI::ValidationError("--zone", e.what());
    }
  }
  return settings;
}

}  // namespace

ParsedCommandLine parseClientCommandLine(int argc, const char* const* argv, const Environment& environment) {
  ClientOptions options;
  CLI::App cli{
      "Meridian's game client, in a window or headless: it connects to a game server, logs in and plays as told.",
      "meridian-client"};
  cli.footer(
      "The password is read from the environment variable MERIDIAN_PASSWORD or from --password-file, never "
      "from the command line or a config file.\nOn a terminal a status line shows the game, and the log goes "
      "to the log file only (by default client.log in $XDG_STATE_HOME/meridian or ~/.local/state/meridian); "
      "otherwise events and status lines are plain lines among the log on stderr. A summary of the run goes "
      "to stdout at the end.\nExit status: 0 when the frames or the time are used up or the server logs out; 1 "
      "when the network shuts down, the server refuses the connection (\"No!\"; with --reconnect only once "
      "logged in, or when a login after reconnecting is refused) or the certificate is refused, when the "
      "window's display goes away, or when --replay-check finds an unexpected difference; 2 for a bad command line or "
      "a refused record; 128 + the "
      "signal after SIGINT or SIGTERM.");
  cli.set_version_flag("--version", std::string("meridian-client ") + MERIDIAN_VERSION, "print the version and exit");
  std::string configFile;
  cli.add_option("--config", configFile,
                 "read settings from this TOML file of at most 1 MiB, after the user's own (keys are the long flag "
                 "names; a later file wins, and flags win over both)")
      ->type_name("FILE")
      ->check(readableWithin(kMostConfigBytes, "1 MiB"));
  bool noUserConfig = false;
  const std::optional<std::string> userConfig = userConfigFile(environment);
  cli.add_flag("--no-user-config", noUserConfig,
               "do not read the user's configuration file (" +
                   userConfig.value_or("$XDG_CONFIG_HOME/meridian/client.toml") + ")");
  bool inStateFolder = false;
  cli.add_flag("--in-state-folder", inStateFolder,
               "work in the state folder ($XDG_STATE_HOME/meridian, else ~/.local/state/meridian), made when "
               "missing, so that the files the game writes by bare name (LastTerrain.dat) land there");
  cli.add_option("--server", options.server, "game server's IPv4 address")
      ->capture_default_str()
      ->check([](const std::string& value) {
        in_addr address{};
        return inet_pton(AF_INET, value.c_str(), &address) == 1 ? std::string() : "not an IPv4 address: " + value;
      });
  cli.add_option("--port", options.port, "game server's TCP port")->capture_default_str()->check(CLI::Range(1, 65535));
  cli.add_option("--tls-host", options.tlsHost, "name the server's certificate must carry")->capture_default_str();
  cli.add_option("--ca", options.caFile, "PEM file of the certificates to trust instead of the system's")
      ->check(CLI::ExistingFile);
  cli.add_option("--data-dir", options.dataDir, "application data folder (default ~/.local/share/meridian/Data)");
  cli.add_option("--user", options.user, "log in as this user once connected");
  std::string passwordFile;
  cli.add_option("--password-file", passwordFile, "file of at most 4 KiB whose first line is the password")
      ->type_name("FILE")
      ->check(readableWithin(kMostPasswordFileBytes, "4 KiB"));
  cli.add_option("--character", options.character, "name of the new character to ask for");
  cli.add_option("--create-account", options.createAccountEmail,
                 "create the account of --user with this e-mail address, then log in with it");
  cli.add_flag("--autoplay", options.autoplay,
               "once in the game, play by itself: tap the nearest monster, walk to it (with a simulated position), "
               "use the abilities, spend the level-up points and look through the inventory now and then");
  cli.add_flag("--reconnect", options.reconnect,
               "when the connection is lost, or refused before the login (not by the server's goodbye or a refused "
               "certificate), wait as the first connection does (1, 2, 4 ... 30 s), log in again and go back into "
               "the game");
  cli.add_option("--server-silence", options.serverSilenceSeconds,
                 "nothing received from the server for this many seconds ends the connection as a lost one (the "
                 "development server sends a PING every 10 s); 0: no limit")
      ->capture_default_str()
      ->check(CLI::Range(0.0, 86400.0));
  // An installed client plays where the device is; make run and the tests name a
  // simulated phone.
  options.gps = "auto";
  options.compass = "auto";
  cli.add_option("--gps", options.gps,
                 "position source: auto, GeoClue if its service answers, else gpsd if it answers, else the fixed "
                 "test position with a warning; geoclue, the system's GeoClue service; fixed:LAT,LON; "
                 "route:LAT,LON;LAT,LON...[@SPEED], walked at SPEED m/s (default 1.4); gpx:FILE[@SPEED], a GPX track "
                 "at its own times or at SPEED; gpsd, or gpsd:HOST[:PORT] (HOST an IPv6 address in brackets too), a "
                 "gpsd daemon (in a window the arrow keys walk fixed: and route:)")
      ->capture_default_str();
  cli.add_option("--compass", options.compass,
                 "heading source: auto, the sensor if there is one, else route; sensor, iio-sensor-proxy's compass; "
                 "DEG, a fixed heading in degrees from north (-360 to 360); none, no compass; or route, the way the "
                 "position moves")
      ->capture_default_str();
  std::int64_t frames = 0;
  cli.add_option("--frames", frames, "stop after this many frames")->check(CLI::PositiveNumber);
  double duration = 0;
  cli.add_option("--duration", duration, "stop after this many seconds")->check(CLI::PositiveNumber);
  cli.add_option("--fps", options.fps, "frames per second")->capture_default_str()->check(CLI::Range(1, 1000));
  cli.add_option("--log-file", options.logFile,
                 "write the log to this file (also to stderr when that is not a terminal), rotated at 10 MiB with 3 "
                 "older files kept");
  std::string level = "info";
  cli.add_option("--log-level", level, "lowest level logged")
      ->capture_default_str()
      ->check(CLI::IsMember({"info", "warning", "error"}));
  cli.add_option("--record", options.recordFile,
                 "write every message in and out to this file, one JSON object a line (passwords masked), rotated "
                 "at 10 MiB with 3 older files kept; a symbolic link or anything but a regular file is refused");
  auto* replayFlag =
      cli.add_option("--replay", options.replayFile,
                     "play this record of --record (plain or gzipped) without a server: its incoming messages at "
                     "their times, what the client sends dropped, the position and heading from its LOCATION reports; "
                     "the run ends with the record, status 0. A record of another version, a first line that is not "
                     "its header, a line that is not JSON, one without a time or whose time goes back are refused "
                     "with the line's number (status 2); a last line cut short, an unknown direction, a line without "
                     "its message and the recorder's note of messages it left out are skipped with a warning. In a "
                     "window + and - change the speed, space pauses")
          ->type_name("FILE")
          ->excludes("--record")
          ->excludes("--reconnect")
          ->excludes("--user")
          ->excludes("--gps")
          ->excludes("--compass");
  cli.add_option("--replay-speed", options.replaySpeed, "record seconds a second of the replay")
      ->capture_default_str()
      ->check(CLI::Range(kLeastReplaySpeed, kMostReplaySpeed))
      ->needs(replayFlag);
  cli.add_option("--replay-from", options.replayFromSeconds,
                 "start the replay this many seconds into the record, everything before taken in at once")
      ->check(CLI::NonNegativeNumber)
      ->needs(replayFlag);
  cli.add_flag("--replay-check", options.replayCheck,
               "compare the target changes, attacks and level-ups the replay sends with the record's, report the "
               "first difference and end with status 1 on one (a difference is expected, and said so, when only "
               "one of the record and the replay plays by itself with --autoplay, or with --replay-from)")
      ->needs(replayFlag);
  std::vector<std::string> zoneSettings;
  cli.add_option("--zone", zoneSettings, "set a zone parameter when the game scene starts (repeatable)")
      ->type_name("NAME=VALUE")
      ->allow_extra_args(false);
  bool window = false, headless = false;
  auto* windowFlag =
      cli.add_flag("--window", window, "open a window (by default one opens when DISPLAY or WAYLAND_DISPLAY is set)");
  cli.add_flag("--headless", headless, "open no window, even with a display")->excludes(windowFlag);
  std::string windowSize;
  cli.add_option("--window-size", windowSize,
                 "the window's size in points, at most the display's (default: the size it had when last closed, "
                 "else 1280x720)")
      ->type_name("WxH")
      ->check([](const std::string& value) {
        return parseWindowSize(value) ? std::string()
                                      : "not a size from " + formatWindowSize(kSmallestWindowSize) + " to " +
                                            formatWindowSize({kLargestWindowSide, kLargestWindowSide}) + ": " + value;
      });
  cli.add_option("--screenshot", options.screenshotFile,
                 "write the window's last frame to this PNG file (needs --frames)");
  cli.add_flag("--allow-core-dumps", options.allowCoreDumps,
               "leave core dumps as the system has them, for debugging (they are off otherwise: a dump would "
               "hold the password)");
  bool listZones = false;
  cli.add_flag("--zones", listZones, "list the zone plugins of the game scene with their parameters, and exit");

  ParsedCommandLine result;
  try {
    cli.parse(argc, argv);
    std::vector<std::string> configFiles;
    if (!noUserConfig && userConfig && std::filesystem::exists(*userConfig)) configFiles.push_back(*userConfig);
    if (!configFile.empty()) configFiles.push_back(configFile);
    applyConfigFiles(cli, configFiles);
    if (listZones) {
      result.output = formatZoneListing(gameSceneZonePlugins());
      return result;
    }
    if (!zoneSettings.empty()) options.zoneSettings = checkZoneSettings(zoneSettings);
    if (cli.count("--frames")) options.frames = frames;
    if (cli.count("--duration")) options.durationSeconds = duration;
    if (!windowSize.empty()) options.windowSize = parseWindowSize(windowSize);
    options.logLevel = Log::parseLevel(level);
    if (!passwordFile.empty()) {
      options.password = readPasswordFile(passwordFile);
    } else if (std::optional<std::string> fromEnvironment = environment(kPasswordVariable)) {
      options.password = *fromEnvironment;
    }
    if (inStateFolder) options.workingFolder = stateFolder(environment).value_or("");
    options.window = window ? WindowChoice::Window : headless ? WindowChoice::Headless : WindowChoice::Automatic;
    if (!options.screenshotFile.empty()) {
      if (!options.frames) throw CLI::ValidationError("--screenshot", "needs --frames");
      if (headless) throw CLI::ValidationError("--screenshot", "needs a window, not --headless");
      options.window = WindowChoice::Window;
    }
    if (!passwordFile.empty() && options.user.empty()) {
      throw CLI::ValidationError("--password-file", "needs --user");
    }
    if (!options.createAccountEmail.empty() && options.user.empty()) {
      throw CLI::ValidationError("--create-account", "needs --user");
    }
    if (!options.user.empty() && options.password.empty()) {
      throw CLI::ValidationError("--user",
                                 std::string("needs a password: set ") + kPasswordVariable + " or use --password-file");
    }
  } catch (const CLI::ParseError& e) {
    std::ostringstream out, err;
    result.exitCode = cli.exit(e, out, err);
    result.output = out.str() + err.str();
    if (result.exitCode != 0) result.exitCode = 2;
    return result;
  }
  result.options = std::move(options);
  return result;
}

void dropPasswordFromEnvironment() {
  if (char* value = std::getenv(kPasswordVariable)) explicit_bzero(value, std::strlen(value));
  unsetenv(kPasswordVariable);
}

std::optional<std::string> processEnvironment(const char* name) {
  // Null means unset; a variable set to nothing comes back as an empty string, which callers must
  // test for themselves.
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

namespace {

// An XDG base folder: the variable's value when absolute (a relative one is invalid and
// to be ignored), else the home folder's `fallback`.
std::optional<std::string> xdgFolder(const Environment& environment, const char* variable, const char* fallback) {
  std::optional<std::string> value = environment(variable);
  if (value && !value->empty() && value->front() == '/') return *value;
  std::optional<std::string> home = environment("HOME");
  if (home && !home->empty()) return *home + "/" + fallback;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> stateFolder(const Environment& environment) {
  std::optional<std::string> state = xdgFolder(environment, "XDG_STATE_HOME", ".local/state");
  return state ? std::optional<std::string>(*state + "/meridian") : std::nullopt;
}

std::optional<std::string> defaultLogFile(const Environment& environment) {
  std::optional<std::string> state = stateFolder(environment);
  return state ? std::optional<std::string>(*state + "/client.log") : std::nullopt;
}

std::optional<std::string> userConfigFile(const Environment& environment) {
  std::optional<std::string> config = xdgFolder(environment, "XDG_CONFIG_HOME", ".config");
  return config ? std::optional<std::string>(*config + "/meridian/client.toml") : std::nullopt;
}

std::string enterWorkingFolder(ClientOptions& options) {
  if (options.workingFolder.empty()) return {};
  std::error_code error;
  std::filesystem::create_directories(options.workingFolder, error);
  if (error) return "cannot make " + options.workingFolder + ": " + error.message();
  // What the command line named relative to where it was given.
  for (std::string* path :
       {&options.caFile, &options.dataDir, &options.logFile, &options.recordFile, &options.screenshotFile}) {
    if (!path->empty()) *path = std::filesystem::absolute(*path).string();
  }
  if (options.gps.rfind("gpx:", 0) == 0)
    options.gps = "gpx:" + std::filesystem::absolute(options.gps.substr(4)).string();
  if (::chdir(options.workingFolder.c_str()) != 0) {
    return "cannot work in " + options.workingFolder + ": " + std::strerror(errno);
  }
  return {};
}

void applyClientSettings(const ClientOptions& options) {
  Settings& settings = Settings::current();
  settings.serverAddress = options.server;
  settings.serverPort = options.port;
  settings.tlsHostName = options.tlsHost;
  settings.trustedRootsFile = options.caFile;
  settings.serverSilenceSeconds = options.serverSilenceSeconds;
  if (!options.dataDir.empty()) settings.dataFolder = options.dataDir;
  if (!options.gps.empty()) settings.gps = options.gps;
  if (!options.compass.empty()) settings.compass = options.compass;
}

}  // namespace meridian::app
