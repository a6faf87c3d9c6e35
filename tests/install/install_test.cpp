// Meridian as a player gets it: installed with cmake --install into a temporary prefix
// and run from there with a clean environment, and the Debian package CPack builds.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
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

// A manual page's text with groff's escaped hyphens ("\-") made plain.
std::string pageText(const fs::path& page) {
  std::string text = TempDir::read(page);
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
    std::vector<std::string> all{"-i", "PATH=" + (prefix / "bin").string() + ":/usr/bin:/bin", "HOME=" + home.string(),
                                 "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent", program};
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
  EXPECT_EQ(filesBelow(prefix / "bin"), (std::set<std::string>{"meridian-client", "meridian-server"}));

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
  for (const std::string program : {"meridian-client", "meridian-server"}) {
    SCOPED_TRACE(program);
    Ran version = runClean(program, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output, program + " " + MERIDIAN_PROJECT_VERSION + "\n");

    Ran help = runClean(program, {"--help"});
    ASSERT_EQ(help.status, 0) << help.output;
    const std::set<std::string> flags = flagsOf(help.output);
    // A pattern that found nothing would check nothing.
    EXPECT_GT(flags.size(), 10u);
    EXPECT_TRUE(flags.count("--version"));
    const std::string page = pageText(prefix / "share/man/man1" / (program + ".1"));
    for (const std::string& flag : flags) EXPECT_TRUE(mentions(page, flag)) << flag;
  }
}

TEST_F(Installed, DesktopEntryIconReadmeAndUserUnit) {
  const fs::path entry = prefix / "share/applications/meridian-client.desktop";
  Ran validate = shell(std::string(MERIDIAN_DESKTOP_FILE_VALIDATE) + " " + quoted(entry));
  EXPECT_EQ(validate.status, 0) << validate.output;
  const std::string desktop = TempDir::read(entry);
  EXPECT_NE(desktop.find("\nExec=meridian-client --window\n"), std::string::npos) << desktop;
  EXPECT_NE(desktop.find("\nIcon=meridian-client\n"), std::string::npos) << desktop;
  EXPECT_NE(TempDir::read(prefix / "share/icons/hicolor/scalable/apps/meridian-client.svg").find("<svg "),
            std::string::npos);
  EXPECT_TRUE(fs::exists(prefix / "share/doc/meridian/README.md"));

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

TEST(DebianPackage, HoldsTheProgramsPagesAndDesktopEntryAndDependsOnTheirLibraries) {
  TempDir out;
  Ran built = shell(std::string(MERIDIAN_CPACK) + " -G DEB --config " +
                    quoted(fs::path(MERIDIAN_BUILD_DIR) / "CPackConfig.cmake") + " -B " + quoted(out.path()));
  ASSERT_EQ(built.status, 0) << built.output;
  fs::path deb;
  for (const fs::directory_entry& entry : fs::directory_iterator(out.path())) {
    if (entry.path().extension() == ".deb") deb = entry.path();
  }
  ASSERT_FALSE(deb.empty()) << built.output;

  Ran info = shell("dpkg-deb --info " + quoted(deb));
  ASSERT_EQ(info.status, 0) << info.output;
  EXPECT_NE(info.output.find(" Package: meridian\n"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find(std::string(" Version: ") + MERIDIAN_PROJECT_VERSION + "\n"), std::string::npos)
      << info.output;
  const std::string depends = lineAfter(info.output, "\n Depends: ").value_or("");
  // TLS, compression and the server's database, as dpkg-shlibdeps found them.
  for (const char* library : {"libssl", "libdeflate", "libsqlite3"}) {
    EXPECT_NE(depends.find(library), std::string::npos) << library << " in " << info.output;
  }

  Ran contents = shell("dpkg-deb --contents " + quoted(deb));
  ASSERT_EQ(contents.status, 0) << contents.output;
  for (const char* file :
       {"./usr/bin/meridian-client", "./usr/bin/meridian-server", "./usr/share/man/man1/meridian-client.1",
        "./usr/share/man/man1/meridian-server.1", "./usr/share/applications/meridian-client.desktop",
        "./usr/share/icons/hicolor/scalable/apps/meridian-client.svg", "./usr/share/doc/meridian/README.md",
        "./usr/lib/systemd/user/meridian-server.service"}) {
    EXPECT_NE(contents.output.find(std::string(file) + "\n"), std::string::npos) << file << " in\n" << contents.output;
  }
  // Inside the package the unit names the server where the package puts it.
  Ran unit =
      shell("dpkg-deb --fsys-tarfile " + quoted(deb) + " | tar -xO ./usr/lib/systemd/user/meridian-server.service");
  EXPECT_NE(unit.output.find("\nExecStart=/usr/bin/meridian-server\n"), std::string::npos) << unit.output;
}

}  // namespace
