#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "core/client_logic.h"
#include "platform/engine/application.h"
#include "settings/settings.h"
#include "support/engine_test.h"
#include "support/temp_dir.h"

namespace meridian {
namespace {

namespace fs = std::filesystem;
using DocumentsFilesTest = testing::EngineTest;

// On the iPhone the last two parts of the data path give way to "Documents"; on Android the last
// part of the persistent path is dropped; elsewhere the parent of the data path is used.
TEST_F(DocumentsFilesTest, FolderFollowsThePlatformKind) {
  struct Case {
    PlatformKind kind;
    const char* dataPath;
    const char* persistentPath;
    const char* expected;
  };
  const Case cases[] = {
      {PlatformKind::IPhonePlayer, "/var/mobile/App/ABC/Game.app/Data", "", "/var/mobile/App/ABC/Documents/x.dat"},
      {PlatformKind::Android, "/data/app/base.apk", "/storage/emulated/0/Android/data/com.m/files",
       "/storage/emulated/0/Android/data/com.m/x.dat"},
      {PlatformKind::Other, "/home/u/game/Data", "", "/home/u/game/x.dat"},
  };
  for (const Case& c : cases) {
    Application::setPlatform(c.kind);
    Application::setDataPath(c.dataPath);
    Application::setPersistentDataPath(c.persistentPath);
    // Without this, the location line logged in an earlier case could count for the current one.
    log.clear();
    EXPECT_EQ(ClientLogic::pathForDocumentsFile("x.dat"), c.expected);
    // Only the desktop rule says where it looks.
    EXPECT_EQ(log.containsPrefix("Login file location: "), c.kind == PlatformKind::Other);
  }
  EXPECT_TRUE(log.contains(LogLevel::Info, "Login file location: /home/u/game"));
}

TEST_F(DocumentsFilesTest, DesktopFolderIsTheParentOfTheDataFolderSetting) {
  // The slash at the end does not count as a further part, so the parent is /srv/meridian and not
  // the Data folder itself.
  Settings::current().dataFolder = "/srv/meridian/Data/";
  EXPECT_EQ(ClientLogic::pathForDocumentsFile("f"), "/srv/meridian/f");

  Settings::current().dataFolder.clear();
  const char* saved = std::getenv("XDG_DATA_HOME");
  // Copied before setenv, which may invalidate the pointer that getenv returned. The old value is
  // put back below because the environment is shared by every test in the process.
  std::string restore = saved ? saved : "";
  setenv("XDG_DATA_HOME", "/xdg/data", 1);
  EXPECT_EQ(ClientLogic::pathForDocumentsFile("f"), "/xdg/data/meridian/f");
  if (saved) {
    setenv("XDG_DATA_HOME", restore.c_str(), 1);
  } else {
    unsetenv("XDG_DATA_HOME");
  }
}

class DocumentsFileIoTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Files therefore go to "deep", the parent of "Data". Neither folder exists at the start.
    Settings::current().dataFolder = (dir / "deep" / "Data").string();
  }
  testing::TempDir dir;
};

// Each write replaces the whole file and adds one line feed, so even an empty text gives a file of
// one byte. Reading returns that line feed too, and a caller must expect it.
TEST_F(DocumentsFileIoTest, WritesTextWithALineFeedAndReadsItBack) {
  ClientLogic::writeStringToFile("a", "one.txt");  // the folder does not exist yet
  EXPECT_EQ(ClientLogic::readStringFromFile("one.txt"), "a\n");
  ClientLogic::writeStringToFile("", "one.txt");
  EXPECT_EQ(testing::TempDir::read(dir / "deep" / "one.txt"), "\n");
  ClientLogic::writeStringToFile("grüße\nzwei", "one.txt");
  EXPECT_EQ(ClientLogic::readStringFromFile("one.txt"), "grüße\nzwei\n");
  // Nothing but the file itself is left behind by the replacing writes.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "deep"), fs::directory_iterator{}), 1);
}

// The mark is the three bytes EF BB BF; if they were kept, they would become part of the first
// line.
TEST_F(DocumentsFileIoTest, ReadingDropsAByteOrderMark) {
  dir.write("deep/bom.txt", "\xEF\xBB\xBFuser\n");
  EXPECT_EQ(ClientLogic::readStringFromFile("bom.txt"), "user\n");
}

TEST_F(DocumentsFileIoTest, MissingFileIsNoneAndLogged) {
  EXPECT_EQ(ClientLogic::readStringFromFile("absent.txt"), std::nullopt);
  EXPECT_TRUE(log.contains(LogLevel::Info, "file not found at " + (dir / "deep" / "absent.txt").string()));
}

TEST_F(DocumentsFileIoTest, OtherErrorsReachTheCaller) {
  // A folder in the file's place exists but cannot be read or replaced as a file, so it must not
  // pass for a missing one.
  fs::create_directories(dir / "deep" / "folder.txt");
  EXPECT_THROW(ClientLogic::readStringFromFile("folder.txt"), std::exception);
  EXPECT_THROW(ClientLogic::writeStringToFile("x", "folder.txt"), std::exception);
  // Here a regular file stands where the documents folder should be, so the folder can be neither
  // created nor used.
  dir.write("blocker", "");
  Settings::current().dataFolder = (dir / "blocker" / "Data").string();
  EXPECT_THROW(ClientLogic::writeStringToFile("x", "f.txt"), std::exception);
}

}  // namespace
}  // namespace meridian
