#pragma once
// The command line of meridian-client.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "client_zones.h"
#include "platform/engine/log.h"
#include "window_size.h"

namespace meridian::app {

// Whether the client opens a window: by default when a display is there.
enum class WindowChoice { Automatic, Window, Headless };

struct ClientOptions {
  std::string server = "127.0.0.1";
  int port = 16777;
  std::string tlsHost = "localhost";
  std::string caFile;
  std::string dataDir;
  std::string user;
  // From MERIDIAN_PASSWORD or --password-file, never from a flag's value.
  std::string password;
  std::string character;
  // Create this account (user, password, this e-mail address) instead of logging in.
  std::string createAccountEmail;
  // Play the game by itself once in it (app/client/autoplay.h).
  bool autoplay = false;
  // After a lost connection, start a fresh session and go back into the game
  // (app/client/reconnector.h).
  bool reconnect = false;
  // Nothing from the server for this long ends the connection; 0: no limit.
  double serverSilenceSeconds = 45.0;
  std::string gps;
  std::string compass;
  std::optional<std::int64_t> frames;
  std::optional<double> durationSeconds;
  int fps = 15;
  // Empty: on a terminal the default log file, else the log goes to stderr only.
  std::string logFile;
  LogLevel logLevel = LogLevel::Info;
  // Every message in and out, one JSON object a line; empty: none.
  std::string recordFile;
  // --replay: play this record (replay_source.h) instead of connecting; empty: none.
  std::string replayFile;
  // Record seconds a second of the replay (0.25 to 16), and where it starts.
  double replaySpeed = 1.0;
  double replayFromSeconds = 0.0;
  // Compare what the replay sends with what the record sent, and say so at the end.
  bool replayCheck = false;
  // Written into the zone plugins when the game scene starts, in this order.
  std::vector<ZoneSetting> zoneSettings;
  WindowChoice window = WindowChoice::Automatic;
  // --window-size; none: the size the last run left, else kDefaultWindowSize.
  std::optional<WindowSize> windowSize;
  // A PNG of the window's last frame (with --frames); empty: none.
  std::string screenshotFile;
  // --in-state-folder: the folder the client works in (made when missing); empty: where
  // it was started.
  std::string workingFolder;
  // Core dumps stay as the system has them, for debugging; otherwise they are off.
  bool allowCoreDumps = false;
};

struct ParsedCommandLine {
  // None when the program should end at once with exitCode (after --help, --version or --zones,
  // or an error).
  std::optional<ClientOptions> options;
  int exitCode = 0;
  // What to print: the help text or the zone listing on stdout, or an error on stderr.
  std::string output;
};

// The log file, and the record, rotate at this size, keeping this many older files beside it.
constexpr std::size_t kLogFileBytes = 10u << 20;
constexpr std::size_t kLogFilesKept = 3;
// --replay-speed's range; the window's + and - keep within it.
constexpr double kLeastReplaySpeed = 0.25;
constexpr double kMostReplaySpeed = 16.0;

using Environment = std::function<std::optional<std::string>(const char* name)>;
// The process's own environment.
std::optional<std::string> processEnvironment(const char* name);

// Reads the user's configuration file (userConfigFile, unless --no-user-config), then
// the TOML file named by --config, then the flags, each later one winning (the files'
// keys are the long flag names); the password comes from the environment
// (MERIDIAN_PASSWORD) or the file named by --password-file.
ParsedCommandLine parseClientCommandLine(int argc, const char* const* argv, const Environment& environment);

// $XDG_STATE_HOME/meridian, or ~/.local/state/meridian; none without either variable.
std::optional<std::string> stateFolder(const Environment& environment);

// $XDG_CONFIG_HOME/meridian/client.toml, or ~/.config/meridian/client.toml.
std::optional<std::string> userConfigFile(const Environment& environment);

// Makes the options' working folder and changes into it, the paths the options name made
// absolute first; the reason when it cannot ("" when done or when there is none).
std::string enterWorkingFolder(ClientOptions& options);

// Where the log goes on a terminal when no --log-file is given: client.log in
// $XDG_STATE_HOME/meridian, or ~/.local/state/meridian; none without either variable.
std::optional<std::string> defaultLogFile(const Environment& environment);

// Takes MERIDIAN_PASSWORD out of the process's environment once it has been read: its
// value is overwritten where the system put it (what /proc/PID/environ shows) and the
// variable removed, so that nothing started later inherits it.
void dropPasswordFromEnvironment();

// Puts the options into the client's settings.
void applyClientSettings(const ClientOptions& options);

}  // namespace meridian::app
