// The server's log file: rotated by size, every file its owner's alone.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "server/log.h"
#include "support/temp_dir.h"

namespace meridian::server {
namespace {

TEST(ServerLogFile, IsRotatedBySizeKeepingAFewOlderFilesAllTheOwnersAlone) {
  meridian::testing::TempDir dir;
  const std::filesystem::path file = dir / "server.log";
  log::addFile(file.string(), 4096, 2);
  const std::string filler(100, 'x');
  for (int i = 0; i < 500; ++i) log::warning("bad_command", {{"session", i}, {"error", filler}});
  log::flush();
  log::removeFiles();
  for (const char* name : {"server.log", "server.1.log", "server.2.log"}) {
    const std::filesystem::path f = dir / name;
    ASSERT_TRUE(std::filesystem::exists(f)) << name;
    EXPECT_LE(std::filesystem::file_size(f), 4096u) << name;
    struct stat st {};
    ASSERT_EQ(::stat(f.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "server.3.log"));
  EXPECT_NE(meridian::testing::TempDir::read(file).find("session=499 "), std::string::npos) << "the newest lines";
}

}  // namespace
}  // namespace meridian::server
