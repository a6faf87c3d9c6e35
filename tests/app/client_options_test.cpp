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
    for (const std::string& a : args) argv.push_back(a.c_str());
    return parseClientCommandLine(static_cast<int>(argv.size()), argv.data(),
                                  [this](const char* name) -> std::optional<std::string> {
                                    auto it = environment.find(name);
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

TEST(ClientCommandLine, AConfigFileWithAKeyItDoesNotKnowIsRefused) {
  testing::TempDir dir;
  // Not even a password: it has no key, so it is never kept in a config file.
  for (const std::string line : {"bogus = 1", "password = \"hunter2\""}) {
    const std::string config = dir.write("client.toml", "port = 4000\n" + line + "\n").string();
    ParsedCommandLine parsed = CommandLine{{"--config", config}, {}}.parse();
    EXPECT_FALSE(parsed.options) << line;
    EXPECT_EQ(parsed.exitCode, 2) << line;
    EXPECT_NE(parsed.output.find(line.substr(0, line.find(' '))), std::string::npos) << parsed.output;
    EXPECT_EQ(parsed.output.find("hunter2"), std::string::npos) << parsed.output;
  }
  ParsedCommandLine missing = CommandLine{{"--config", (dir / "none.toml").string()}, {}}.parse();
  EXPECT_FALSE(missing.options);
  EXPECT_EQ(missing.exitCode, 2);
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
  EXPECT_EQ(from({{"XDG_STATE_HOME", "relative"}, {"HOME", "/h"}}), "/h/.local/state/meridian/client.log");
  EXPECT_EQ(from({{"HOME", "/h"}}), "/h/.local/state/meridian/client.log");
  EXPECT_EQ(from({}), std::nullopt);
}

}  // namespace
}  // namespace meridian::app
