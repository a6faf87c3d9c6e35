// Meridian as a player gets it: installed with cmake --install into a temporary prefix
// and run from there with a clean environment, and the two Debian packages CPack builds,
// linted, unpacked and played from the menu entry's command.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/child_process.h"
#include "support/output_text.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using meridian::testing::ChildProcess;
using meridian::testing::lineAfter;
using meridian::testing::TempDir;

struct Ran {
  int status;
  std::string output;  // stdout and stderr together
};

Ran shell(const std::string& command) {
  ChildProcess process("/bin/sh", {"-c", command}, std::nullopt);
  int status = process.wait();
  return {status, process.output()};
}

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// Every file below a folder, by its path relative to it.
std::set<std::string> filesBelow(const fs::path& folder) {
  std::set<std::string> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_directory()) files.insert(fs::relative(entry.path(), folder).string());
  }
  return files;
}

bool isFlagCharacter(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }

// The flags a help text lists or mentions: "--name" or "-x" after a blank, a comma, a
// bracket or the start of a line.
std::set<std::string> flagsOf(const std::string& help) {
  std::set<std::string> flags;
  for (std::size_t at = 0; (at = help.find('-', at)) != std::string::npos;) {
    const bool starts = at == 0 || std::string_view(" \t\n,([").find(help[at - 1]) != std::string_view::npos;
    const std::size_t name = help.compare(at, 2, "--") == 0 ? at + 2 : at + 1;
    std::size_t end = name;
    while (end < help.size() && isFlagCharacter(help[end])) ++end;
    if (starts && end > name && help[name] >= 'a' && help[name] <= 'z') flags.insert(help.substr(at, end - at));
    at = end;
  }
  return flags;
}

// Whether a text names the flag as a whole word: "--max-sessions" is not in
// "--max-sessions-per-address".
bool mentions(const std::string& text, const std::string& flag) {
  for (std::size_t at = 0; (at = text.find(flag, at)) != std::string::npos; ++at) {
    const std::size_t end = at + flag.size();
    if ((at == 0 || !isFlagCharacter(text[at - 1])) && (end == text.size() || !isFlagCharacter(text[end]))) {
      return true;
    }
  }
  return false;
}

// A compressed manual page's text with groff's escaped hyphens ("\-") made plain.
std::string pageText(const fs::path& page) {
  Ran unpacked = shell("gzip -dc " + quoted(page));
  EXPECT_EQ(unpacked.status, 0) << unpacked.output;
  std::string text = unpacked.output;
  for (std::size_t at = 0; (at = text.find("\\-", at)) != std::string::npos;) text.erase(at, 1);
  return text;
}

class Installed : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(home);
    Ran install =
        shell(std::string(MERIDIAN_CMAKE) + " --install " + quoted(MERIDIAN_BUILD_DIR) + " --prefix " + quoted(prefix));
    ASSERT_EQ(install.status, 0) << install.output;
  }

  // An installed program run by name with nothing of the build folder around it: only
  // the prefix's bin/ and the system's folders on the PATH, HOME a folder of the
  // test's, no XDG variables and no session bus.
  std::vector<std::string> clean(const std::string& program, const std::vector<std::string>& arguments) const {
    std::vector<std::string> all{
        "-i", "PATH=" + (prefix / "games").string() + ":" + (prefix / "bin").string() + ":/usr/bin:/bin",
        "HOME=" + home.string(), "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent", program};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return all;
  }
  Ran runClean(const std::string& program, const std::vector<std::string>& arguments) const {
    ChildProcess process("/usr/bin/env", clean(program, arguments), std::nullopt);
    int status = process.wait();
    return {status, process.output()};
  }

  TempDir root;
  const fs::path prefix = root / "prefix";
  const fs::path home = root / "home";
};

TEST_F(Installed, ServerAndClientPlayFromThePrefixKeepingTheirDataInTheXdgFolders) {
  const std::set<std::string> installed = filesBelow(prefix);
  EXPECT_EQ(filesBelow(prefix / "bin"), (std::set<std::string>{"meridian-server"}));
  EXPECT_EQ(filesBelow(prefix / "games"), (std::set<std::string>{"meridian-client"}));

  ChildProcess server("/usr/bin/env",
                      clean("meridian-server", {"--listen", "127.0.0.1:0", "--password-iterations", "1000"}),
                      std::nullopt);
  ASSERT_TRUE(server.readUntil(".pem)\n")) << server.output();
  // "meridian-server ready on 127.0.0.1:PORT (CA: FILE)"
  const std::string ready = lineAfter(server.output(), "meridian-server ready on 127.0.0.1:").value_or("");
  const std::size_t blank = ready.find(" (CA: ");
  ASSERT_NE(blank, std::string::npos) << server.output();
  const std::string port = ready.substr(0, blank);
  const fs::path ca = ready.substr(blank + 6, ready.size() - blank - 7);
  EXPECT_EQ(ca, home / ".local/share/meridian-server/ca.pem");

  const fs::path passwordFile = root.write("password", "s3cret!\n");
  ChildProcess client("/usr/bin/env",
                      clean("meridian-client", {"--port", port, "--ca", ca.string(), "--user", "walker",
                                                "--password-file", passwordFile.string(), "--create-account",
                                                "walker@example.com", "--character", "Wanderer"}),
                      std::nullopt);
  ASSERT_TRUE(client.readUntil("Showing scene encounter")) << client.output();
  kill(client.pid(), SIGTERM);
  EXPECT_EQ(client.wait(), 128 + SIGTERM) << client.output();
  kill(server.pid(), SIGTERM);
  EXPECT_EQ(server.wait(), 0) << server.output();

  // Nothing was written into the prefix; the server's database is in its data folder.
  EXPECT_EQ(filesBelow(prefix), installed);
  EXPECT_TRUE(fs::exists(home / ".local/share/meridian-server/meridian.db"));
}

TEST_F(Installed, ManualPagesMentionEveryFlagOfTheHelpAndVersionsAreTheProjects) {
  struct Page {
    std::string program;
    std::string file;
    std::vector<std::string> sections;
  };
  const std::vector<std::string> common{"EXIT STATUS", "ENVIRONMENT", "FILES", "EXAMPLES"};
  std::vector<std::string> client = common;
  client.push_back("CONTROLS");
  for (const Page& p : {Page{"meridian-client", "share/man/man6/meridian-client.6.gz", client},
                        Page{"meridian-server", "share/man/man1/meridian-server.1.gz", common}}) {
    SCOPED_TRACE(p.program);
    Ran version = runClean(p.program, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output, p.program + " " + MERIDIAN_PROJECT_VERSION + "\n");

    Ran help = runClean(p.program, {"--help"});
    ASSERT_EQ(help.status, 0) << help.output;
    const std::set<std::string> flags = flagsOf(help.output);
    // A pattern that found nothing would check nothing.
    EXPECT_GT(flags.size(), 10u);
    EXPECT_TRUE(flags.count("--version"));
    const std::string page = pageText(prefix / p.file);
    for (const std::string& flag : flags) EXPECT_TRUE(mentions(page, flag)) << flag;
    for (const std::string& section : p.sections) {
      // help2man quotes a heading of more than one word.
      const std::string heading = section.find(' ') == std::string::npos ? section : '"' + section + '"';
      EXPECT_NE(page.find("\n.SH " + heading + "\n"), std::string::npos) << section;
    }
    EXPECT_NE(page.find("meridian-server --client-config > ~/.config/meridian/client.toml"), std::string::npos);
    // The builder's home folder stays out of the defaults the help prints.
    EXPECT_EQ(page.find(std::string(getenv("HOME") ? getenv("HOME") : "/nonexistent") + "/."), std::string::npos);

    // A bad command line is a usage error, told under the program's name.
    Ran bad = runClean(p.program, {"--no-such-flag"});
    EXPECT_EQ(bad.status, 2) << bad.output;
  }
}

TEST_F(Installed, DesktopEntryMetainfoIconsDocumentsAndUserUnit) {
  const std::string id = MERIDIAN_APP_ID;
  const fs::path entry = prefix / "share/applications" / (id + ".desktop");
  const fs::path metainfo = prefix / "share/metainfo" / (id + ".metainfo.xml");
  const std::string desktop = TempDir::read(entry);
  EXPECT_NE(desktop.find("\nExec=meridian-client --window --in-state-folder\n"), std::string::npos) << desktop;
  EXPECT_NE(desktop.find("\nIcon=" + id + "\n"), std::string::npos) << desktop;
  EXPECT_NE(TempDir::read(metainfo).find("<launchable type=\"desktop-id\">" + id + ".desktop</launchable>"),
            std::string::npos);
  for (const auto& [checker, arguments] :
       {std::pair{std::string(MERIDIAN_DESKTOP_FILE_VALIDATE), quoted(entry)},
        std::pair{std::string(MERIDIAN_APPSTREAMCLI), "validate --no-net --explain " + quoted(metainfo)}}) {
    if (checker.empty()) {
      std::cout << "desktop-file-validate or appstreamcli is missing (desktop-file-utils, appstream): not checked\n";
      continue;
    }
    Ran validate = shell(checker + " " + arguments);
    EXPECT_EQ(validate.status, 0) << validate.output;
  }
  EXPECT_NE(TempDir::read(prefix / "share/icons/hicolor/scalable/apps" / (id + ".svg")).find("<svg "),
            std::string::npos);
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    const std::string side = std::to_string(size);
    const std::string png =
        TempDir::read(prefix / "share/icons/hicolor" / (side + "x" + side) / "apps" / (id + ".png"));
    // The PNG signature, then the header's width and height, big-endian.
    ASSERT_GT(png.size(), 24u) << side;
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n") << side;
    EXPECT_EQ(static_cast<unsigned char>(png[19]) | static_cast<unsigned char>(png[18]) << 8, size) << side;
    EXPECT_EQ(static_cast<unsigned char>(png[23]) | static_cast<unsigned char>(png[22]) << 8, size) << side;
  }
  for (const std::string package : {"meridian-client", "meridian-server"}) {
    const fs::path docs = prefix / "share/doc" / package;
    EXPECT_EQ(filesBelow(docs), (std::set<std::string>{"README.md", "changelog.gz", "copyright"})) << package;
    // The changelog's newest entry is of this version.
    Ran changelog = shell("gzip -dc " + quoted(docs / "changelog.gz"));
    EXPECT_EQ(changelog.output.rfind(std::string("meridian (") + MERIDIAN_PROJECT_VERSION + ") ", 0), 0u)
        << changelog.output;
  }

  // The unit runs the server of this prefix, its data in the default (XDG) data folder.
  const fs::path unit = prefix / "lib/systemd/user/meridian-server.service";
  const std::string text = TempDir::read(unit);
  for (const std::string& key : {"\nExecStart=" + (prefix / "bin/meridian-server").string() + "\n",
                                 std::string("\nRestart=on-failure\n"), std::string("\nWantedBy=default.target\n")}) {
    EXPECT_NE(text.find(key), std::string::npos) << key << " in\n" << text;
  }
  EXPECT_EQ(text.find("--data-dir"), std::string::npos) << text;
  if (*MERIDIAN_SYSTEMD_ANALYZE) {
    // As the user's manager reads it (whose runtime folder it needs); it only warns of a
    // misspelt key or a bad value, so any output is a fault.
    fs::create_directories(root / "run");
    fs::permissions(root / "run", fs::perms::owner_all);
    Ran verify = shell("XDG_RUNTIME_DIR=" + quoted(root / "run") + " " + MERIDIAN_SYSTEMD_ANALYZE +
                       " --user verify --man=no " + quoted(unit));
    EXPECT_EQ(verify.status, 0) << verify.output;
    EXPECT_EQ(verify.output, "");
  }
}

// Both packages, built once from the release tree for the tests below, into a folder
// of their own.
class DebianPackages : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    out_ = new TempDir;
    built_ = new Ran(shell(std::string(MERIDIAN_CPACK) + " -G DEB --config " +
                           quoted(fs::path(MERIDIAN_BUILD_DIR) / "CPackConfig.cmake") + " -B " + quoted(out_->path())));
  }
  static void TearDownTestSuite() {
    delete built_;
    delete out_;
  }
  void SetUp() override { ASSERT_EQ(built_->status, 0) << built_->output; }

  static fs::path deb(const std::string& package) {
    return out_->path() / (package + "_" + MERIDIAN_PROJECT_VERSION + "_" + architecture() + ".deb");
  }
  static std::string architecture() {
    std::string arch = shell("dpkg --print-architecture").output;
    return arch.substr(0, arch.find('\n'));
  }

  static TempDir* out_;
  static Ran* built_;
};
TempDir* DebianPackages::out_ = nullptr;
Ran* DebianPackages::built_ = nullptr;

TEST_F(DebianPackages, SplitAsDebiansGamesAreEachDependingOnTheLibrariesItLinks) {
  struct Package {
    std::string name;
    std::string section;
    std::vector<std::string> libraries;
    std::vector<std::string> files;
    std::vector<std::string> notFiles;
  };
  const std::string id = MERIDIAN_APP_ID;
  const Package packages[] = {
      {"meridian-client",
       "games",
       {"libssl", "libdeflate", "libsdl2", "libtomlplusplus3"},
       {"./usr/games/meridian-client", "./usr/share/man/man6/meridian-client.6.gz",
        "./usr/share/applications/" + id + ".desktop", "./usr/share/metainfo/" + id + ".metainfo.xml",
        "./usr/share/icons/hicolor/48x48/apps/" + id + ".png", "./usr/share/doc/meridian-client/copyright",
        "./usr/share/doc/meridian-client/changelog.gz"},
       {"meridian-server"}},
      {"meridian-server",
       "net",
       {"libssl", "libsqlite3"},
       {"./usr/bin/meridian-server", "./usr/share/man/man1/meridian-server.1.gz",
        "./usr/lib/systemd/user/meridian-server.service", "./usr/share/doc/meridian-server/copyright",
        "./usr/share/doc/meridian-server/changelog.gz"},
       {"meridian-client", ".desktop"}},
  };
  for (const Package& p : packages) {
    SCOPED_TRACE(p.name);
    Ran info = shell("dpkg-deb --info " + quoted(deb(p.name)));
    ASSERT_EQ(info.status, 0) << info.output;
    for (const std::string& field : {" Package: " + p.name + "\n", " Section: " + p.section + "\n",
                                     std::string(" Version: ") + MERIDIAN_PROJECT_VERSION + "\n"}) {
      EXPECT_NE(info.output.find(field), std::string::npos) << field << info.output;
    }
    const std::string depends = lineAfter(info.output, "\n Depends: ").value_or("");
    for (const std::string& library : p.libraries) {
      EXPECT_NE(depends.find(library), std::string::npos) << library << " in " << info.output;
    }
    Ran contents = shell("dpkg-deb --contents " + quoted(deb(p.name)) + " | awk '{print $6}'");
    ASSERT_EQ(contents.status, 0) << contents.output;
    for (const std::string& file : p.files) {
      EXPECT_NE(contents.output.find(file + "\n"), std::string::npos) << file << " in\n" << contents.output;
    }
    for (const std::string& file : p.notFiles) {
      EXPECT_EQ(contents.output.find(file), std::string::npos) << file << " in\n" << contents.output;
    }
  }
  // Inside the package the unit names the server where the package puts it.
  Ran unit = shell("dpkg-deb --fsys-tarfile " + quoted(deb("meridian-server")) +
                   " | tar -xO ./usr/lib/systemd/user/meridian-server.service");
  EXPECT_NE(unit.output.find("\nExecStart=/usr/bin/meridian-server\n"), std::string::npos) << unit.output;
}

TEST_F(DebianPackages, LintianFindsNoErrorOrWarning) {
  if (!*MERIDIAN_LINTIAN)
    GTEST_SKIP() << "lintian is missing (install-deps --test brings it): the packages are not linted";
  // Hardening, manual pages, changelog, copyright, descriptions and the desktop entry
  // among what it checks; informational tags aside, any tag is a fault.
  Ran lint = shell(std::string(MERIDIAN_LINTIAN) + " --fail-on error,warning " + quoted(deb("meridian-client")) + " " +
                   quoted(deb("meridian-server")) + " 2>&1");
  EXPECT_EQ(lint.status, 0) << lint.output;
  EXPECT_EQ(lint.output.find("E: "), std::string::npos) << lint.output;
  EXPECT_EQ(lint.output.find("W: "), std::string::npos) << lint.output;
}

// Unpacked into a folder as a person's system, the server started as its user unit would
// and the client from the menu entry's command in a window, with only the settings the
// server wrote for it: they connect, and what the client writes by bare name goes to
// its state folder.
TEST_F(DebianPackages, UnpackedTheMenuEntryPlaysAgainstTheServerWithTheSettingsItWrote) {
  if (!*MERIDIAN_XVFB_RUN) GTEST_SKIP() << "xvfb-run is missing (Debian's xvfb): the menu entry is not started";
  TempDir root;
  const fs::path system = root / "system";
  const fs::path home = root / "home";
  fs::create_directories(home);
  for (const char* package : {"meridian-client", "meridian-server"}) {
    Ran unpacked = shell("dpkg-deb -x " + quoted(deb(package)) + " " + quoted(system));
    ASSERT_EQ(unpacked.status, 0) << unpacked.output;
  }
  const std::vector<std::string> environment{
      "-i", "PATH=" + (system / "usr/games").string() + ":" + (system / "usr/bin").string() + ":/usr/bin:/bin",
      "HOME=" + home.string(), "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent", "LIBGL_ALWAYS_SOFTWARE=1"};
  const auto with = [&environment](std::vector<std::string> command) {
    command.insert(command.begin(), environment.begin(), environment.end());
    return command;
  };

  // The unit's command, on a free port of this test's, which the settings then name.
  const std::string unit = TempDir::read(system / "usr/lib/systemd/user/meridian-server.service");
  ASSERT_NE(unit.find("\nExecStart=/usr/bin/meridian-server\n"), std::string::npos) << unit;
  ChildProcess server("/usr/bin/env",
                      with({"meridian-server", "--listen", "127.0.0.1:0", "--password-iterations", "1000"}),
                      std::nullopt);
  ASSERT_TRUE(server.readUntil(".pem)\n")) << server.output();
  const std::string ready = lineAfter(server.output(), "meridian-server ready on 127.0.0.1:").value_or("");
  const std::string port = ready.substr(0, ready.find(' '));

  Ran config = shell("env -i HOME=" + quoted(home) + " " + quoted(system / "usr/bin/meridian-server") +
                     " --listen 127.0.0.1:" + port + " --client-config 2>/dev/null");
  ASSERT_EQ(config.status, 0) << config.output;
  fs::create_directories(home / ".config/meridian");
  std::ofstream(home / ".config/meridian/client.toml") << config.output;

  // The menu entry's command, word by word, in a window on a virtual display.
  const std::string desktop =
      TempDir::read(system / "usr/share/applications" / (std::string(MERIDIAN_APP_ID) + ".desktop"));
  // xvfb-run itself in the clean environment, so that the client keeps the display it
  // gives; the shell between says the client's process id (it becomes the client), for
  // the signal that ends it.
  std::vector<std::string> exec = with(
      {MERIDIAN_XVFB_RUN, "-a", "-s", "-screen 0 1024x768x24", "sh", "-c", "echo \"client $$\"; exec \"$@\"", "sh"});
  std::istringstream words(lineAfter(desktop, "\nExec=").value_or(""));
  for (std::string word; words >> word;) exec.push_back(word);
  ChildProcess client("/usr/bin/env", exec, std::nullopt);
  ASSERT_TRUE(client.readUntil("client ")) << client.output();
  // The status line comes every few seconds once the main menu shows.
  const bool connected = client.readUntil("| Connected |", std::chrono::seconds(60));
  const pid_t clientPid = std::stoi(lineAfter(client.output(), "client ").value_or("0"));
  if (clientPid > 0) kill(clientPid, SIGTERM);
  client.wait();
  if (!connected && client.output().find("cannot open a window") != std::string::npos) {
    GTEST_SKIP() << "no window or OpenGL context under Xvfb here:\n" << client.output();
  }
  EXPECT_TRUE(connected) << client.output();
  EXPECT_NE(server.output().find("event=session_opened"), std::string::npos) << server.output();
  kill(server.pid(), SIGTERM);
  EXPECT_EQ(server.wait(), 0) << server.output();
  // Only the XDG folders in the home folder: the server's data, the client's settings,
  // data and the state folder it worked in.
  std::set<std::string> top;
  for (const fs::directory_entry& entry : fs::directory_iterator(home)) top.insert(entry.path().filename());
  EXPECT_EQ(top, (std::set<std::string>{".config", ".local"}));
  EXPECT_TRUE(fs::is_directory(home / ".local/state/meridian"));
}

}  // namespace
