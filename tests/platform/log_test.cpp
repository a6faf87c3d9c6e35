// The log's listeners, its development traces, its rotated files and which lines it takes.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/engine/log.h"
#include "support/engine_test.h"
#include "support/temp_dir.h"

namespace meridian {
namespace {

// The defaulted equality lets a test compare a whole run of events, order and trace flag included,
// with one expected vector. The text is an owned copy, so it can outlive the event it came from.
struct Heard {
  LogLevel level;
  std::string text;
  bool trace;
  bool operator==(const Heard&) const = default;
};

class LogTest : public testing::EngineTest {
 protected:
  // What a listener of `lowest` and above hears while `body` runs.
  template <class Body>
  std::vector<Heard> heard(LogLevel lowest, Body body) {
    // Guards the vector inside the callback in case lines arrive from several threads. The return
    // reads it without the lock, which is sound only once no further call can come.
    std::mutex mutex;
    std::vector<Heard> lines;
    LogSubscription subscription = Log::listen(lowest, [&](const LogEvent& e) {
      std::lock_guard lock(mutex);
      lines.push_back({e.level, std::string(e.text), e.trace});
    });
    body();
    // Has to come before the return, because the callback holds references to the two locals
    // above. Were the subscription still live, the error below would add one entry too many and
    // each exact comparison would fail.
    subscription.end();
    Log::error("after the end");
    return lines;
  }
};

TEST_F(LogTest, ListenersHearTheirLevelsWithTracesMarked) {
  Log::setLevel(LogLevel::Error);  // the sink setting does not concern listeners
  // Six lines are written and four heard: both info lines lie below Warning, while Warning itself
  // counts as "and above".
  auto lines = heard(LogLevel::Warning, [] {
    Log::info("ignored");
    Log::info("Got Packet: ", "also ignored");
    Log::warning("careful");
    Log::write(LogLevel::Warning, "joined ", "late");
    Log::error("broken");
    Log::errorTrace("created");
  });
  Log::setLevel(LogLevel::Info);
  EXPECT_EQ(lines, (std::vector<Heard>{{LogLevel::Warning, "careful", false},
                                       {LogLevel::Warning, "joined late", false},
                                       {LogLevel::Error, "broken", false},
                                       {LogLevel::Error, "created", true}}));
  // The two arguments arrive as one joined text, and the lowest level asked for is heard too.
  EXPECT_EQ(heard(LogLevel::Info, [] { Log::info("Got Packet: ", "PING"); }),
            (std::vector<Heard>{{LogLevel::Info, "Got Packet: PING", false}}));
  // A capture cannot tell a trace from an error: the line is the game's error line.
  EXPECT_TRUE(log.contains(LogLevel::Error, "created"));
  // The helper's closing error was absent from the vector yet is captured here, so ending a
  // subscription silences that listener and not the log.
  EXPECT_TRUE(log.contains(LogLevel::Error, "after the end"));
}

// Outside the fixture, whose capture takes every line: a line is taken by a sink at
// or above the level setting, by any capture, or by a listener of its level.
TEST(LogTakes, OnlyWhereSomeSinkCaptureOrListenerWouldSeeTheLine) {
  Log::setConsoleEnabled(false);
  Log::removeFiles();
  Log::setLevel(LogLevel::Warning);
  EXPECT_FALSE(Log::takes(LogLevel::Info));
  EXPECT_FALSE(Log::takes(LogLevel::Error));  // no sink is open
  {
    LogSubscription listening = Log::listen(LogLevel::Warning, [](const LogEvent&) {});
    EXPECT_FALSE(Log::takes(LogLevel::Info));
    EXPECT_TRUE(Log::takes(LogLevel::Warning));
  }
  {
    LogCapture capture;
    EXPECT_TRUE(Log::takes(LogLevel::Info));
  }
  Log::setConsoleEnabled(true);
  EXPECT_FALSE(Log::takes(LogLevel::Info));
  EXPECT_TRUE(Log::takes(LogLevel::Warning));
  Log::setConsoleEnabled(false);
  Log::setLevel(LogLevel::Info);
  EXPECT_FALSE(Log::takes(LogLevel::Info));
}

TEST_F(LogTest, AFileIsItsOwnersAndRotatesBySize) {
  testing::TempDir dir;
  const std::filesystem::path path = dir / "client.log";
  Log::addFile(path.string(), 4096, 2);
  const std::string line(100, 'x');
  for (int i = 0; i < 200; ++i) Log::info("line " + std::to_string(i) + " " + line);
  Log::warning("the last");  // warnings flush
  Log::removeFiles();

  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    if (entry.is_directory()) continue;
    names.push_back(entry.path().filename().string());
    struct stat info {};
    ASSERT_EQ(::stat(entry.path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << entry.path();
    EXPECT_LE(entry.file_size(), 4096u) << entry.path();
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"client.1.log", "client.2.log", "client.log"}));
  std::ifstream in(path);
  std::stringstream newest;
  newest << in.rdbuf();
  EXPECT_NE(newest.str().find("warning the last"), std::string::npos) << newest.str();
  EXPECT_NE(newest.str().find("info    line 199 x"), std::string::npos);

  // A folder that is missing is made; one that is a folder cannot be the file.
  const std::filesystem::path deeper = dir / "state" / "meridian" / "client.log";
  Log::addFile(deeper.string(), 4096, 2);
  Log::removeFiles();
  struct stat info {};
  ASSERT_EQ(::stat(deeper.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_THROW(Log::addFile(dir.path().string(), 4096, 2), std::runtime_error);
}

}  // namespace
}  // namespace meridian
