// Where F12 puts its picture and what it calls it.

#include "app/client/screenshot_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "support/temp_dir.h"

namespace meridian::app {
namespace {

std::tm at(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

TEST(ScreenshotFile, IsNamedForItsLocalTimeAndNeverReplacesAFile) {
  EXPECT_EQ(screenshotFileName(at(2026, 1, 4, 3, 7, 9)), "meridian-20260104-030709.png");
  EXPECT_EQ(screenshotFileName(at(2026, 12, 31, 23, 59, 59)), "meridian-20261231-235959.png");

  testing::TempDir dir;
  const std::tm t = at(2026, 5, 6, 7, 8, 9);
  const std::string folder = dir.path().string();
  EXPECT_EQ(freeScreenshotPath(folder, t), folder + "/meridian-20260506-070809.png");
  dir.write("meridian-20260506-070809.png", "x");
  EXPECT_EQ(freeScreenshotPath(folder, t), folder + "/meridian-20260506-070809-2.png");
  dir.write("meridian-20260506-070809-2.png", "x");
  // A dangling link is a name taken too.
  std::filesystem::create_symlink(dir / "gone", dir / "meridian-20260506-070809-3.png");
  EXPECT_EQ(freeScreenshotPath(folder, t), folder + "/meridian-20260506-070809-4.png");
}

TEST(ScreenshotFile, GoesToThePicturesFolderTheDesktopNamesElseHome) {
  testing::TempDir home;
  std::filesystem::create_directories(home / "Pictures");
  std::filesystem::create_directories(home / "Bilder");
  std::filesystem::create_directories(home / ".config");
  std::filesystem::create_directories(home / "xdg");
  const std::string h = home.path().string();
  const std::string userDirs =
      "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
      "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
  struct Case {
    std::map<std::string, std::string> environment;
    std::string userDirsIn;
    std::string folder;
  };
  const std::vector<Case> cases = {
      {{{"HOME", h}, {"XDG_PICTURES_DIR", h + "/Pictures"}}, "", h + "/Pictures"},
      // A named folder that is not there is passed over.
      {{{"HOME", h}, {"XDG_PICTURES_DIR", h + "/missing"}}, "", h},
      {{{"HOME", h}, {"XDG_PICTURES_DIR", "Pictures"}}, "", h},
      {{{"HOME", h}}, ".config", h + "/Bilder"},
      {{{"HOME", h}, {"XDG_CONFIG_HOME", h + "/xdg"}}, "xdg", h + "/Bilder"},
      {{{"HOME", h}, {"XDG_CONFIG_HOME", h + "/xdg"}}, ".config", h},
      {{{"HOME", h}}, "", h},
      {{}, "", ""},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(home / ".config/user-dirs.dirs");
    std::filesystem::remove(home / "xdg/user-dirs.dirs");
    if (!c.userDirsIn.empty()) home.write(c.userDirsIn + "/user-dirs.dirs", userDirs);
    const std::string folder = picturesFolder([&c](const char* name) -> std::optional<std::string> {
      auto it = c.environment.find(name);
      return it == c.environment.end() ? std::nullopt : std::optional<std::string>(it->second);
    });
    EXPECT_EQ(folder, c.folder) << c.environment.size() << " variables, user-dirs.dirs in " << c.userDirsIn;
  }
}

}  // namespace
}  // namespace meridian::app
