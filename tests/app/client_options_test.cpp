#include "app/client/client_options.h"
#include "app/client/client_view.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <vector>

#include "settings/settings.h"
#include "support/engine_test.h"
#include "support/temp_dir.h"

namespace meridian::app {
namespace {

struct CommandLine {
  std::vector<std::string> args;
  std::map<std::string, std::string> environment;

  ParsedCommandLine parse() const {
    std::vector<const char*> argv{"meridian-client"};
    // The reference matters: argv keeps pointers into the strings of args, while a copy made for
    // the loop would be gone before the parser reads them.
    for (const std::string& a : args) argv.push_back(a.c_str());
    return parseClientCommandLine(static_cast<int>(argv.size()), argv.data(),
                                  [this](const char* name) -> std::optional<std::string> {
                                    auto it = environment.find(name);
                                    // An unset variable gives nullopt, which is not the same as
                                    // one set to an empty text; the window test below uses both.
                                    if (it == environment.end()) return std::nullopt;
                                    return it->second;
                                  });
  }
};

TEST(ClientCommandLine, DefaultsAndEveryFlag) {
  ParsedCommandLine none = CommandLine{{}, {}}.parse();
  ASSERT_TRUE(none.options);
  EXPECT_EQ(none.options->server, "127.0.0.1");
  EXPECT_EQ(none.options->port, 16777);
  EXPECT_EQ(none.options->fps, 15);
  EXPECT_FALSE(none.options->frames);
  EXPECT_FALSE(none.options->durationSeconds);
  EXPECT_FALSE(none.options->autoplay);
  EXPECT_FALSE(none.options->reconnect);
  EXPECT_EQ(none.options->serverSilenceSeconds, 45.0);
  // An installed client asks the device where it is and which way it faces.
  EXPECT_EQ(none.options->gps, "auto");
  EXPECT_EQ(none.options->compass, "auto");

  testing::TempDir dir;
  std::string ca = dir.write("ca.pem", "x").string();
  ParsedCommandLine all = CommandLine{
      {"--server",
       "10.1.2.3",
       "--port",
       "4000",
       "--tls-host",
       "game.example",
       "--ca",
       ca,
       "--data-dir",
       "/d/Data",
       "--user",
       "alice",
       "--character",
       "Bob",
       "--gps",
       "fixed:1,2",
       "--compass",
       "none",
       "--frames",
       "30",
       "--duration",
       "2.5",
       "--fps",
       "30",
       "--log-file",
       "/tmp/l",
       "--log-level",
       "warning",
       "--autoplay",
       "--reconnect",
       "--server-silence",
       "0"},
      {{"MERIDIAN_PASSWORD",
        "from-env"}}}.parse();
  ASSERT_TRUE(all.options) << all.output;
  const ClientOptions& o = *all.options;
  EXPECT_EQ(o.server, "10.1.2.3");
  EXPECT_EQ(o.port, 4000);
  EXPECT_EQ(o.tlsHost, "game.example");
  EXPECT_EQ(o.caFile, ca);
  EXPECT_EQ(o.user, "alice");
  EXPECT_EQ(o.password, "from-env");
  EXPECT_EQ(o.character, "Bob");
  EXPECT_EQ(o.frames, 30);
  EXPECT_EQ(o.durationSeconds, 2.5);
  EXPECT_EQ(o.fps, 30);
  EXPECT_EQ(o.logLevel, LogLevel::Warning);
  EXPECT_TRUE(o.autoplay);
  EXPECT_TRUE(o.reconnect);
  EXPECT_EQ(o.serverSilenceSeconds, 0.0);

  Settings::reset();
  applyClientSettings(o);
  EXPECT_EQ(Settings::current().serverAddress, "10.1.2.3");
  EXPECT_EQ(Settings::current().serverPort, 4000);
  EXPECT_EQ(Settings::current().tlsHostName, "game.example");
  EXPECT_EQ(Settings::current().trustedRootsFile, ca);
  EXPECT_EQ(Settings::current().dataFolder, "/d/Data");
  EXPECT_EQ(Settings::current().gps, "fixed:1,2");
  EXPECT_EQ(Settings::current().compass, "none");
  EXPECT_EQ(Settings::current().serverSilenceSeconds, 0.0);
  Settings::reset();
}

TEST(ClientCommandLine, PasswordFileWinsOverTheEnvironment) {
  testing::TempDir dir;
  // Just the first line counts, without its line ending in either style: "file-pw\r\nignored\n"
  // gives "file-pw".
  std::string file = dir.write("pw", "file-pw\r\nignored\n").string();
  ParsedCommandLine parsed =
      CommandLine{{"--user", "alice", "--password-file", file}, {{"MERIDIAN_PASSWORD", "env"}}}.parse();
  ASSERT_TRUE(parsed.options) << parsed.output;
  EXPECT_EQ(parsed.options->password, "file-pw");
}

TEST(ClientCommandLine, RefusesWhatItCannotUse) {
  const std::vector<std::vector<std::string>> bad = {
      {"--bogus"},
      {"--server", "example.org"},
      {"--server", "::1"},
      {"--port", "0"},
      {"--port", "70000"},
      {"--fps", "0"},
      {"--frames", "-1"},
      {"--log-level", "debug"},
      {"--server-silence", "-1"},
      {"--ca", "/nonexistent/ca.pem"},
      {"--user", "alice"},  // no password anywhere
      {"--password-file", "/nonexistent/pw", "--user", "a"},
      {"--password", "secret"},               // a password is never a flag's value
      {"--create-account", "a@example.com"},  // whose account?
      {"--window", "--headless"},
      {"--screenshot", "shot.png"},  // of which frame?
      {"--screenshot", "shot.png", "--frames", "5", "--headless"},
  };
  for (const auto& args : bad) {
    ParsedCommandLine parsed = CommandLine{args, {}}.parse();
    EXPECT_FALSE(parsed.options) << args[0];
    EXPECT_EQ(parsed.exitCode, 2) << args[0];
    EXPECT_FALSE(parsed.output.empty()) << args[0];
  }
  ParsedCommandLine help = CommandLine{{"--help"}, {}}.parse();
  EXPECT_FALSE(help.options);
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.output.find("MERIDIAN_PASSWORD"), std::string::npos);
}

TEST(ClientCommandLine, AWindowOpensWithADisplayUnlessTheFlagsSayOtherwise) {
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string> environment;
    bool window;
  };
  // A display variable set to an empty text counts as no display. The flags outrank the
  // environment in both directions: --headless with DISPLAY=:0 opens nothing, while --window opens
  // one with no variable set.
  const std::vector<Case> cases = {
      {{}, {}, false},
      {{}, {{"DISPLAY", ":0"}}, true},
      {{}, {{"WAYLAND_DISPLAY", "wayland-0"}}, true},
      {{}, {{"DISPLAY", ""}}, false},
      {{"--headless"}, {{"DISPLAY", ":0"}}, false},
      {{"--window"}, {}, true},
      // A screenshot needs the window, display or not.
      {{"--screenshot", "shot.png", "--frames", "5"}, {}, true},
  };
  for (const Case& c : cases) {
    CommandLine line{c.args, c.environment};
    ParsedCommandLine parsed = line.parse();
    ASSERT_TRUE(parsed.options) << parsed.output;
    // The decision gets the same variables as the parser did, so the two cannot disagree about the
    // display.
    auto environment = [&c](const char* name) -> std::optional<std::string> {
      auto it = c.environment.find(name);
      if (it == c.environment.end()) return std::nullopt;
      return it->second;
    };
    EXPECT_EQ(opensWindow(*parsed.options, environment), c.window)
        << (c.args.empty() ? std::string("(no flags)") : c.args[0]) << " with " << c.environment.size() << " variables";
  }
}

TEST(ClientCommandLine, AConfigFileHoldsTheFlagsAndTheCommandLineWins) {
  testing::TempDir dir;
  const std::string passwordFile = dir.write("pw", "from-file\n").string();
  const std::string config = dir.write("client.toml",
                                       "server = \"10.1.2.3\"\n"
                                       "port = 4000\n"
                                       "user = \"alice\"\n"
                                       "password-file = \"" +
                                           passwordFile +
                                           "\"\n"
                                           "record = \"/tmp/r.jsonl\"\n"
                                           "log-file = \"/tmp/l.log\"\n"
                                           "zone = [\"GameTime=0.5\", \"Gravity=-3\"]\n"
                                           "duration = 30\n"
                                           "server-silence = 90\n")
                                 .string();
  ParsedCommandLine parsed = CommandLine{{"--config", config, "--port", "5000"}, {}}.parse();
  ASSERT_TRUE(parsed.options) << parsed.output;
  const ClientOptions& o = *parsed.options;
  EXPECT_EQ(o.server, "10.1.2.3");
  EXPECT_EQ(o.port, 5000);
  EXPECT_EQ(o.user, "alice");
  EXPECT_EQ(o.password, "from-file");
  EXPECT_EQ(o.recordFile, "/tmp/r.jsonl");
  EXPECT_EQ(o.logFile, "/tmp/l.log");
  EXPECT_EQ(o.zoneSettings, (std::vector<ZoneSetting>{{"GameTime", "0.5"}, {"Gravity", "-3"}}));
  EXPECT_EQ(o.durationSeconds, 30.0);
  EXPECT_EQ(o.serverSilenceSeconds, 90.0);
}

TEST(ClientCommandLine, AConfigFileIsReadAsTOMLWithEitherLineEnd) {
  // Escapes, multi-line and literal strings, quoted keys, other bases, digit separators and
  // exponents, each as its flag takes it.
  const std::string text =
      "\"port\" = 0xFA0  # 4000\n"
      "character = \"Andr\\u00e9\"\n"
      "tls-host = \"\"\"\ngame.example\"\"\"\n"
      "data-dir = 'C:\\Data'\n"
      "fps = 1_0\n"
      "server-silence = 2.5e-5\n"
      "duration = 1_5.0\n"
      "zone = ['GameTime=0.5', \"Gravity=-3\",]\n"
      "autoplay = true\n";
  testing::TempDir dir;
  for (const std::string lineEnd : {"\n", "\r\n"}) {
    std::string file = text;
    for (std::size_t at = 0; (at = file.find('\n', at)) != std::string::npos; at += lineEnd.size()) {
      file.replace(at, 1, lineEnd);
    }
    const std::string config = dir.write("client.toml", file).string();
    ParsedCommandLine parsed = CommandLine{{"--config", config}, {}}.parse();
    ASSERT_TRUE(parsed.options) << parsed.output;
    const ClientOptions& o = *parsed.options;
    EXPECT_EQ(o.port, 4000);
    EXPECT_EQ(o.character, "Andr\u00e9");
    EXPECT_EQ(o.tlsHost, "game.example");
    EXPECT_EQ(o.dataDir, "C:\\Data");
    EXPECT_EQ(o.fps, 10);
    EXPECT_DOUBLE_EQ(o.serverSilenceSeconds, 2.5e-5);
    EXPECT_EQ(o.durationSeconds, 15.0);
    EXPECT_EQ(o.zoneSettings, (std::vector<ZoneSetting>{{"GameTime", "0.5"}, {"Gravity", "-3"}}));
    EXPECT_TRUE(o.autoplay);
  }
}

TEST(ClientCommandLine, AConfigFileWithAKeyItDoesNotKnowIsRefused) {
  testing::TempDir dir;
  // Not even a password: it has no key, so it is never kept in a config file.
  for (const std::string line : {"bogus = 1", "password = \"hunter2\""}) {
    // The port line is valid, so the refusal can come only from the line after it. Each pass
    // writes the same file name again.
    const std::string config = dir.write("client.toml", "port = 4000\n" + line + "\n").string();
    ParsedCommandLine parsed = CommandLine{{"--config", config}, {}}.parse();
    EXPECT_FALSE(parsed.options) << line;
    EXPECT_EQ(parsed.exitCode, 2) << line;
    // The text up to the first space is the key, "bogus" or "password", and the message has to
    // name it. The value must not be repeated, as it may be a real password.
    EXPECT_NE(parsed.output.find(line.substr(0, line.find(' '))), std::string::npos) << parsed.output;
    EXPECT_EQ(parsed.output.find("hunter2"), std::string::npos) << parsed.output;
  }
  // A config file asked for by name has to exist; it is not passed over in favour of the defaults.
  ParsedCommandLine missing = CommandLine{{"--config", (dir / "none.toml").string()}, {}}.parse();
  EXPECT_FALSE(missing.options);
  EXPECT_EQ(missing.exitCode, 2);
}

TEST(ClientCommandLine, TheUsersFileThenTheConfigFileThenTheFlagsEachLaterOneWinning) {
  testing::TempDir dir;
  dir.write("xdg/meridian/client.toml",
            "# written by meridian-server --client-config\n"
            "server = \"10.0.0.1\"\n"
            "port = 4000\n"
            "tls-host = 'game.example'\n"
            "headless = true\n"
            "zone = [\n  \"GameTime=0.5\",  # slower\n  \"Gravity=-3\",\n]\n");
  const std::string config = dir.write("more.toml", "port = 5000\nwindow = true\n").string();
  const std::map<std::string, std::string> xdg{{"XDG_CONFIG_HOME", (dir / "xdg").string()}};
  const std::map<std::string, std::string> home{{"HOME", dir.path().string()}, {"XDG_CONFIG_HOME", "relative"}};
  dir.write(".config/meridian/client.toml", "port = 6000\n");
  const std::map<std::string, std::string> none;

  struct Case {
    std::vector<std::string> args;
    const std::map<std::string, std::string>* environment;
    int port;
    WindowChoice window;
    std::string server;
  };
  const Case cases[] = {
      {{}, &xdg, 4000, WindowChoice::Headless, "10.0.0.1"},
      {{"--config", config}, &xdg, 5000, WindowChoice::Window, "10.0.0.1"},
      // A flag wins over a file's key, and over its pair's (headless against window).
      {{"--window", "--port", "7000"}, &xdg, 7000, WindowChoice::Window, "10.0.0.1"},
      {{"--config", config, "--headless"}, &xdg, 5000, WindowChoice::Headless, "10.0.0.1"},
      {{"--no-user-config"}, &xdg, 16777, WindowChoice::Automatic, "127.0.0.1"},
      {{"--no-user-config", "--config", config}, &xdg, 5000, WindowChoice::Window, "127.0.0.1"},
      // A relative XDG_CONFIG_HOME is ignored for the home folder's .config.
      {{}, &home, 6000, WindowChoice::Automatic, "127.0.0.1"},
      {{}, &none, 16777, WindowChoice::Automatic, "127.0.0.1"},
  };
  for (const Case& c : cases) {
    ParsedCommandLine parsed = CommandLine{c.args, *c.environment}.parse();
    ASSERT_TRUE(parsed.options) << parsed.output;
    EXPECT_EQ(parsed.options->port, c.port) << ::testing::PrintToString(c.args);
    EXPECT_EQ(parsed.options->window, c.window) << ::testing::PrintToString(c.args);
    EXPECT_EQ(parsed.options->server, c.server) << ::testing::PrintToString(c.args);
  }
  ParsedCommandLine user = CommandLine{{}, xdg}.parse();
  EXPECT_EQ(user.options->tlsHost, "game.example");
  EXPECT_EQ(user.options->zoneSettings, (std::vector<ZoneSetting>{{"GameTime", "0.5"}, {"Gravity", "-3"}}));
}

TEST(ClientCommandLine, AConfigFileItCannotUseIsRefusedWithItsNameLineAndKey) {
  testing::TempDir dir;
  const std::string cases[][2] = {
      {"port = 4000\n\nbogus = 1\n", ":3: bogus: not a setting"},
      {"port = 0\n", ":1: port: Value 0 not in range 1 to 65535"},
      {"port = [1, 2]\n", ":1: port: takes one value"},
      {"autoplay = 1\n", ":1: autoplay: takes true or false"},
      // A float stays one: an integer's flag does not take it.
      {"port = 4000.0\n", ":1: port: Value 4000.0 not"},
      // Refused in the file's order, not the keys' (server-silence comes after port).
      {"server-silence = -1\nport = 0\n", ":1: server-silence: "},
      // What is not TOML, with toml++'s description at the line it gives.
      {"port = 1\nport = 2\n", ":2: Error while parsing key-value pair: cannot redefine existing integer 'port'"},
      {"server = 10.0.0.1\n", ":1: Error while parsing floating-point"},
      {"tls-host = localhost\n", ":1: Error while parsing value"},
      {"server = \"10.0.0.1\n", ":1: Error while parsing string"},
      {"zone = [\"GameTime=1\",\n\"Gravity=1\"\nport = 1\n", ":3: Error while parsing array"},
      {"port 4000\n", ":1: Error while parsing key-value pair: expected '='"},
      {"port = 4000 4001\n", ":1: Error while parsing key-value pair"},
      {"user = \"\xff\"\n", ":1: Encountered invalid utf-8"},
      {"character = \"\\ud800\"\n", ":1: Error while parsing unicode scalar sequence"},
      // TOML the flags have no use for.
      {"[client]\nport = 4000\n", ":1: client: tables are not used"},
      {"port = 4000\nzone.GameTime = 1\n", ":2: zone: tables are not used"},
      {"zone = {GameTime = 1}\n", ":1: zone: inline tables are not used"},
      {"port = 4000\n[[zone]]\n", ":2: zone: arrays of tables are not used"},
      {"zone = [\n\"GameTime=1\",\n[\"Gravity=1\"],\n]\n", ":3: zone: nested arrays are not used"},
      {"duration = 00:30:00\n", ":1: duration: dates and times are not used"},
      {"zone = {GameTime = 1}\nca = 2027-01-04\n", ":1: zone: inline tables"},
      {"config = \"other.toml\"\n", ":1: config: not a setting"},
      {"window = \"yes\"\n", ":1: window: takes true or false"},
      {"ca = \"/nonexistent/ca.pem\"\n", ":1: ca: File does not exist"},
  };
  for (const auto& [text, refusal] : cases) {
    const std::string config = dir.write("client.toml", text).string();
    ParsedCommandLine parsed = CommandLine{{"--config", config}, {}}.parse();
    EXPECT_FALSE(parsed.options) << text;
    EXPECT_EQ(parsed.exitCode, 2) << text;
    EXPECT_NE(parsed.output.find(config + refusal), std::string::npos) << text << parsed.output;
  }
  // The user's own file is checked as strictly, unless the command line leaves it out.
  dir.write("xdg/meridian/client.toml", "prot = 4000\n");
  const std::map<std::string, std::string> xdg{{"XDG_CONFIG_HOME", (dir / "xdg").string()}};
  ParsedCommandLine parsed = CommandLine{{}, xdg}.parse();
  EXPECT_NE(parsed.output.find((dir / "xdg/meridian/client.toml").string() + ":1: prot: not a setting"),
            std::string::npos)
      << parsed.output;
  EXPECT_TRUE(CommandLine({{"--no-user-config"}, xdg}).parse().options);
}

TEST(ClientCommandLine, TheFilesItReadsMustBeRegularFilesWithinTheirSize) {
  testing::TempDir dir;
  const std::string fifo = (dir / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A config of comments up to the bound is read; one byte more is not.
  const std::string comments = "port = 4000\n#" + std::string((1u << 20) - 14, 'c') + "\n";
  const std::string fullConfig = dir.write("full.toml", comments).string();
  const std::string bigConfig = dir.write("big.toml", comments + "#").string();
  const std::string fullPassword = dir.write("full.pw", "pw\n" + std::string(4093, 'x')).string();
  const std::string bigPassword = dir.write("big.pw", "pw\n" + std::string(4094, 'x')).string();

  struct Case {
    std::vector<std::string> args;
    std::string refusal;
  };
  const Case cases[] = {
      {{"--config", "/dev/zero"}, "/dev/zero is not a regular file"},
      {{"--config", fifo}, fifo + " is not a regular file"},
      {{"--config", dir.path().string()}, " is not a regular file"},
      {{"--config", bigConfig}, bigConfig + " is larger than 1 MiB"},
      {{"--user", "a", "--password-file", "/dev/zero"}, "/dev/zero is not a regular file"},
      {{"--user", "a", "--password-file", fifo}, fifo + " is not a regular file"},
      {{"--user", "a", "--password-file", bigPassword}, bigPassword + " is larger than 4 KiB"},
  };
  for (const Case& c : cases) {
    ParsedCommandLine parsed = CommandLine{c.args, {}}.parse();
    EXPECT_FALSE(parsed.options) << c.refusal;
    EXPECT_EQ(parsed.exitCode, 2) << c.refusal;
    EXPECT_NE(parsed.output.find(c.refusal), std::string::npos) << parsed.output;
  }
  ParsedCommandLine full =
      CommandLine{{"--config", fullConfig, "--user", "a", "--password-file", fullPassword}, {}}.parse();
  ASSERT_TRUE(full.options) << full.output;
  EXPECT_EQ(full.options->port, 4000);
  EXPECT_EQ(full.options->password, "pw");
}

TEST(ClientCommandLine, TheDefaultLogFileIsInTheStateFolder) {
  using Variables = std::map<std::string, std::string>;
  auto from = [](Variables variables) {
    return defaultLogFile([variables](const char* name) -> std::optional<std::string> {
      auto it = variables.find(name);
      if (it == variables.end()) return std::nullopt;
      return it->second;
    });
  };
  EXPECT_EQ(from({{"XDG_STATE_HOME", "/s"}, {"HOME", "/h"}}), "/s/meridian/client.log");
  // A relative XDG_STATE_HOME is treated as if it were unset, so the path is built from HOME
  // instead of depending on the working folder.
  EXPECT_EQ(from({{"XDG_STATE_HOME", "relative"}, {"HOME", "/h"}}), "/h/.local/state/meridian/client.log");
  EXPECT_EQ(from({{"HOME", "/h"}}), "/h/.local/state/meridian/client.log");
  // With neither variable there is no folder to build on, and the result is no path rather than a
  // guess.
  EXPECT_EQ(from({}), std::nullopt);
}

}  // namespace
}  // namespace meridian::app
