// --record's file: masked logins, JSON that carries any bytes, one object a line.

#include "app/client/traffic_recorder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "net/network_interface.h"
#include "support/temp_dir.h"

namespace meridian::app {
namespace {

using Direction = TrafficRecorder::Direction;

TEST(TrafficRecorder, LoginsKeepTheirKeywordAndUserNameOnly) {
  const std::string digest = NetworkInterface::passwordDigest("hunter2");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"LOGIN alice " + digest, "LOGIN alice ********"},
      {"ACCOUNTCREATION bob " + digest + " bob@example.com", "ACCOUNTCREATION bob ********"},
      // An empty name, or one with a blank in it, loses the rest to the mask.
      {"LOGIN  " + digest, "LOGIN  ********"},
      {"LOGIN bob smith " + digest, "LOGIN bob ********"},
      {"LOGIN\talice\n" + digest, "LOGIN\talice ********"},
      // Nothing after the name, nothing to hide.
      {"LOGIN alice", "LOGIN alice"},
      {"LOGIN", "LOGIN"},
      // Other keywords pass as they are.
      {"LOGINS alice " + digest, "LOGINS alice " + digest},
      {"PLAYERTARGETSELECT 5 False True", "PLAYERTARGETSELECT 5 False True"},
      {"CHARSELECT\nalice", "CHARSELECT\nalice"},
  };
  for (const auto& [text, kept] : cases) EXPECT_EQ(TrafficRecorder::masked(text), kept) << text;
}

TEST(TrafficRecorder, JsonStringsCarryAnyBytes) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain text", R"("plain text")"},
      {"say \"hi\" \\o/", R"("say \"hi\" \\o/")"},
      {"a\nb\rc\td\be\ff", R"("a\nb\rc\td\be\ff")"},
      {std::string("nul\0esc\x1b[31mdel\x7f", 16), R"("nul\u0000esc\u001b[31mdel\u007f")"},
      // Valid UTF-8 stays; C1 controls and the JavaScript line separators are escaped.
      {"caf\xC3\xA9 \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xF0\x9F\x98\x80\""},
      {"\xC2\x9B"
       "2J \xE2\x80\xA8\xE2\x80\xA9",
       R"("\u009b2J \u2028\u2029")"},
      // Ill-formed pieces: a stray byte, a cut sequence, an overlong form, a surrogate.
      {"a\xFF"
       "b",
       R"("a\ufffdb")"},
      {"\xE2\x82", R"("\ufffd")"},
      {"\xC0\xAF", R"("\ufffd\ufffd")"},
      {"\xED\xA0\x80", R"("\ufffd\ufffd\ufffd")"},
  };
  for (const auto& [bytes, json] : cases) {
    std::string out;
    TrafficRecorder::appendJsonString(out, bytes);
    EXPECT_EQ(out, json) << bytes;
  }
}

TEST(TrafficRecorder, OneObjectALineWithTimeAndDirection) {
  using namespace std::chrono;
  const TrafficRecorder::Clock::time_point when{sys_days{2026y / 12 / 23} + 21h + 15min + 6s + 123ms};
  EXPECT_EQ(TrafficRecorder::utcTimestamp(when), "2026-12-23T21:15:06.123Z");
  EXPECT_EQ(TrafficRecorder::utcTimestamp(TrafficRecorder::Clock::time_point{} - 1ms), "1969-12-31T23:59:59.999Z");
  EXPECT_EQ(TrafficRecorder::line(when, Direction::Out, "PONG PING"),
            "{\"t\":\"2026-12-23T21:15:06.123Z\",\"dir\":\"out\",\"text\":\"PONG PING\"}\n");
  EXPECT_EQ(TrafficRecorder::line(when, Direction::In, "MONSTERLONG\n7"),
            "{\"t\":\"2026-12-23T21:15:06.123Z\",\"dir\":\"in\",\"text\":\"MONSTERLONG\\n7\"}\n");
  // Bytes that are not UTF-8 (a terrain chunk's heights) are kept exactly.
  EXPECT_EQ(TrafficRecorder::line(when, Direction::In, std::string("T\xFF\x00", 3)),
            "{\"t\":\"2026-12-23T21:15:06.123Z\",\"dir\":\"in\",\"base64\":\"VP8A\"}\n");
  // A terrain chunk keeps its header as text unless the header is not UTF-8 either.
  EXPECT_EQ(TrafficRecorder::line(when, Direction::In, "TERRAINCHUNKDATA\nTERRAINDATASTARTS\x01"),
            "{\"t\":\"2026-12-23T21:15:06.123Z\",\"dir\":\"in\",\"text\":\"TERRAINCHUNKDATA\\nTERRAINDATASTARTS\","
            "\"heights\":\"AQ==\"}\n");
  EXPECT_EQ(TrafficRecorder::line(when, Direction::In, "TERRAINCHUNKDATA\xFFTERRAINDATASTARTS\x01"),
            "{\"t\":\"2026-12-23T21:15:06.123Z\",\"dir\":\"in\",\"base64\":"
            "\"VEVSUkFJTkNIVU5LREFUQf9URVJSQUlOREFUQVNUQVJUUwE=\"}\n");
}

TEST(TrafficRecorder, TheFileIsItsOwnersAndHoldsEveryMessageInOrder) {
  testing::TempDir dir;
  // A file that was there, readable by others, is emptied and made private.
  const std::filesystem::path path = dir.write("record.jsonl", "old\n");
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  const std::string digest = NetworkInterface::passwordDigest("hunter2");
  {
    TrafficRecorder recorder(path.string(), kLogFileBytes, kLogFilesKept, true);
    recorder.sent("LOGIN alice " + digest);
    recorder.received(NetworkInterface::ReceivedMessage("LCLWC \nx\n42\n7"));
    const std::string terrain = std::string("TERRAINCHUNKDATA\nTERRAINDATASTARTS\xFF", 35);
    recorder.received(
        NetworkInterface::ReceivedMessage(terrain, std::vector<std::uint8_t>(terrain.begin(), terrain.end())));
    for (int i = 0; i < 1000; ++i) recorder.sent("LOCATION " + std::to_string(i));
  }
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  const std::string all = testing::TempDir::read(path);
  EXPECT_EQ(all.find("old"), std::string::npos);
  EXPECT_EQ(all.find(digest), std::string::npos);
  std::vector<std::string> lines;
  std::istringstream in(all);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 1004u);
  EXPECT_TRUE(lines[0].starts_with(R"({"record":"meridian-client traffic","version":1,"client":"meridian-client )"))
      << lines[0];
  EXPECT_TRUE(lines[0].ends_with(R"(","autoplay":true})")) << lines[0];
  EXPECT_NE(lines[1].find(R"("dir":"out","text":"LOGIN alice ********"})"), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find(R"("dir":"in","text":"LCLWC \nx\n42\n7"})"), std::string::npos) << lines[2];
  // A terrain chunk's header stays readable, its heights go apart in base64.
  EXPECT_NE(lines[3].find(R"("dir":"in","text":"TERRAINCHUNKDATA\nTERRAINDATASTARTS","heights":"/w=="})"),
            std::string::npos)
      << lines[3];
  for (int i = 0; i < 1000; ++i) {
    EXPECT_TRUE(lines[4 + i].ends_with("\"text\":\"LOCATION " + std::to_string(i) + "\"}")) << lines[4 + i];
  }

  EXPECT_THROW(TrafficRecorder((dir / "missing" / "record.jsonl").string()), std::runtime_error);
}

TEST(TrafficRecorder, ASymbolicLinkOrAnythingButARegularFileIsRefusedUntouched) {
  testing::TempDir dir;
  const std::filesystem::path target = dir.write("precious", "keep me\n");
  ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
  const std::filesystem::path link = dir / "link.jsonl";
  std::filesystem::create_symlink(target, link);
  const std::filesystem::path fifo = dir / "fifo.jsonl";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  const auto refusal = [](const std::filesystem::path& path) {
    try {
      TrafficRecorder recorder(path.string());
    } catch (const std::runtime_error& e) {
      return std::string(e.what());
    }
    return std::string("not refused");
  };
  EXPECT_EQ(refusal(link), "cannot write the record " + link.string() + ": it is a symbolic link");
  EXPECT_EQ(refusal(fifo), "cannot write the record " + fifo.string() + ": it is not a regular file");
  {
    // With a reader at the other end it opens, and is still no file.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(refusal(fifo), "cannot write the record " + fifo.string() + ": it is not a regular file");
    ::close(reader);
  }
  EXPECT_EQ(testing::TempDir::read(target), "keep me\n");
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST(TrafficRecorder, TheRecordRotatesBySizeInWholeLinesKeepingTheOlderFiles) {
  testing::TempDir dir;
  const std::filesystem::path path = dir / "record.jsonl";
  constexpr std::size_t kMost = 1000;
  {
    TrafficRecorder recorder(path.string(), kMost, 2);
    for (int i = 0; i < 100; ++i) recorder.sent("LOCATION " + std::to_string(i));
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "record.3.jsonl"));
  // Newest last: the oldest kept file, then the next, then the record itself.
  std::vector<std::string> lines;
  for (const std::filesystem::path& file : {dir / "record.2.jsonl", dir / "record.1.jsonl", path}) {
    const std::string all = testing::TempDir::read(file);
    EXPECT_LE(all.size(), kMost) << file;
    EXPECT_TRUE(all.ends_with("}\n")) << file;
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << file;
    // Each file opens with the header, so that each can be replayed.
    EXPECT_TRUE(all.starts_with(TrafficRecorder::headerLine(false))) << file;
    std::istringstream in(all.substr(TrafficRecorder::headerLine(false).size()));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
  }
  ASSERT_FALSE(lines.empty());
  // Every line whole, and those kept the last ones sent, in order.
  const std::size_t first = 100 - lines.size();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_TRUE(lines[i].starts_with("{\"t\":")) << lines[i];
    EXPECT_TRUE(lines[i].ends_with("\"text\":\"LOCATION " + std::to_string(first + i) + "\"}")) << lines[i];
  }
  EXPECT_GT(first, 0u);
}

}  // namespace
}  // namespace meridian::app
