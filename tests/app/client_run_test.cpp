// A run of the client executable against the development server as a script sees it:
// plain event lines among the log, the summary on stdout after a signal, and a record
// of the traffic that keeps no secret.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "app/client/terminal_text.h"
#include "app/client_process.h"
#include "app/development_server_test.h"
#include "net/network_interface.h"

namespace meridian::testing {
namespace {

// The JSON string that starts at `at` (its opening quote); the index after its closing
// quote, or npos when it is not one.
std::size_t endOfJsonString(const std::string& line, std::size_t at) {
  if (at >= line.size() || line[at] != '"') return std::string::npos;
  for (std::size_t i = at + 1; i < line.size(); ++i) {
    const auto c = static_cast<unsigned char>(line[i]);
    if (c == '"') return i + 1;
    if (c < 0x20) return std::string::npos;
    if (c != '\\') continue;
    if (++i >= line.size()) return std::string::npos;
    if (line[i] == 'u') {
      const auto hex = [](char h) { return std::isxdigit(static_cast<unsigned char>(h)) != 0; };
      if (i + 4 >= line.size() || !std::all_of(line.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                               line.begin() + static_cast<std::ptrdiff_t>(i) + 5, hex)) {
        return std::string::npos;
      }
      i += 4;
    } else if (std::string_view("\"\\/bfnrt").find(line[i]) == std::string_view::npos) {
      return std::string::npos;
    }
  }
  return std::string::npos;
}

// Whether `line` continues at `at` with `shape` ('9' standing for a digit); moves on.
bool takes(const std::string& line, std::size_t& at, std::string_view shape) {
  if (line.size() - at < shape.size()) return false;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    const char c = line[at + i];
    if (shape[i] == '9' ? !std::isdigit(static_cast<unsigned char>(c)) : c != shape[i]) return false;
  }
  at += shape.size();
  return true;
}

// {"t":"<UTC time>","dir":"in" or "out","text" or "base64":"..."} and nothing else,
// but a terrain chunk's "heights" after its text.
bool isARecordLine(const std::string& line) {
  std::size_t at = 0;
  if (!takes(line, at, R"({"t":"9999-99-99T99:99:99.999Z","dir":")")) return false;
  if (!takes(line, at, R"(in",)") && !takes(line, at, R"(out",)")) return false;
  if (!takes(line, at, R"("text":)") && !takes(line, at, R"("base64":)")) return false;
  std::size_t end = endOfJsonString(line, at);
  if (end != std::string::npos && line.compare(end, 11, R"(,"heights":)") == 0) {
    end = endOfJsonString(line, end + 11);
  }
  return end != std::string::npos && end + 1 == line.size() && line[end] == '}';
}

class ClientRun : public DevelopmentServerTest {};

TEST_F(ClientRun, RecordsBothDirectionsWithoutTheSecretAndSumsUpAfterASignal) {
  const std::filesystem::path record = dir / "record.jsonl";
  const std::string password = "s3cret!";
  ClientProcess client(clientArguments("scribe", {"--create-account", "scribe@example.com", "--character", "Scribe",
                                                  "--record", record.string()}),
                       password);
  ASSERT_TRUE(client.readUntil("event: Scene: encounter")) << client.output();
  kill(client.pid(), SIGTERM);
  EXPECT_EQ(client.wait(), 128 + SIGTERM) << client.output();
  const std::string output = client.output();
  EXPECT_NE(output.find("event: Scene: Character_select"), std::string::npos) << output;
  EXPECT_NE(output.find("\nSummary of the run\nTime played: "), std::string::npos) << output;
  EXPECT_NE(output.find("\nMonsters defeated: 0\n"), std::string::npos) << output;

  const std::string recorded = TempDir::read(record);
  struct stat info {};
  ASSERT_EQ(::stat(record.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  std::vector<std::string> lines;
  std::istringstream in(recorded);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // The header first, then the messages.
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(lines.front().starts_with(R"({"record":"meridian-client traffic","version":1,)")) << lines.front();
  lines.erase(lines.begin());
  std::size_t ins = 0, outs = 0;
  for (const std::string& line : lines) {
    ASSERT_TRUE(isARecordLine(line)) << line.substr(0, 200);
    (line.find(R"("dir":"in")") != std::string::npos ? ins : outs) += 1;
  }
  // Every message the summary counts is in the record, and nothing else.
  EXPECT_GT(ins, 0u);
  EXPECT_GT(outs, 0u);
  EXPECT_EQ(ins, summaryCount(output, "Messages in")) << output;
  EXPECT_EQ(outs, summaryCount(output, "Messages out")) << output;
  EXPECT_NE(recorded.find(R"("dir":"out","text":"ACCOUNTCREATION scribe ********"})"), std::string::npos);
  EXPECT_NE(recorded.find(R"("dir":"out","text":"LOGIN scribe ********"})"), std::string::npos);
  EXPECT_NE(recorded.find(R"("dir":"in","text":"ACCOUNTCREATESUCCESS"})"), std::string::npos);
  for (const std::string& secret : {password, NetworkInterface::passwordDigest(password)}) {
    EXPECT_EQ(recorded.find(secret), std::string::npos) << secret;
    EXPECT_EQ(output.find(secret), std::string::npos) << secret;
  }
}

TEST_F(ClientRun, OnATerminalOneStatusLineStaysInItsWidthAndTheLogGoesToItsFile) {
  const std::filesystem::path state = dir / "state";
  ClientProcess client(
      clientArguments("watcher", {"--create-account", "watcher@example.com", "--character", "Watcher"}), "s3cret!",
      ClientProcess::Terminal{60, {{"TERM", "xterm"}, {"XDG_STATE_HOME", state.string()}}});
  ASSERT_TRUE(client.readUntil("\rin the world | ")) << client.output();
  kill(client.pid(), SIGTERM);
  EXPECT_EQ(client.wait(), 128 + SIGTERM) << client.output();
  const std::string output = client.output();
  const std::filesystem::path logFile = state / "meridian" / "client.log";
  EXPECT_NE(output.find("meridian-client: the log goes to " + logFile.string()), std::string::npos) << output;
  EXPECT_NE(output.find("Scene: Character_select"), std::string::npos) << output;
  EXPECT_NE(output.find("Summary of the run"), std::string::npos) << output;
  EXPECT_EQ(output.find("Got Packet: "), std::string::npos) << output;
  EXPECT_NE(TempDir::read(logFile).find("Got Packet: "), std::string::npos);
  // Each drawing of the status line, from the start of the line to the erasure of its
  // rest, fits in 59 columns.
  std::size_t drawings = 0;
  for (std::size_t end = output.find("\x1b[K"); end != std::string::npos; end = output.find("\x1b[K", end + 1)) {
    const std::size_t start = output.rfind('\r', end);
    ASSERT_NE(start, std::string::npos);
    const std::string line = output.substr(start + 1, end - start - 1);
    EXPECT_LE(app::TerminalText::columns(line), 59u) << line;
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    drawings += line.empty() ? 0 : 1;
  }
  EXPECT_GT(drawings, 0u);
}

}  // namespace
}  // namespace meridian::testing
