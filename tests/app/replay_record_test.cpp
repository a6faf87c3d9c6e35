// Reading a traffic record back: what the recorder writes reads as it was delivered,
// and each fault of a record is refused with its line or skipped with a warning.

#include "app/client/replay_record.h"

#include <gtest/gtest.h>

#include <chrono>

#include "app/client/traffic_recorder.h"
#include "support/temp_dir.h"
#include "wire/framing.h"

namespace meridian::app {
namespace {

using Direction = TrafficRecorder::Direction;
using namespace std::chrono;

const std::string kHeader = TrafficRecorder::headerLine(true);
const TrafficRecorder::Clock::time_point kStart{sys_days{2026y / 12 / 23} + 21h + 15min + 6s + 123ms};

std::string line(milliseconds after, Direction direction, std::string_view bytes) {
  return TrafficRecorder::line(kStart + after, direction, bytes);
}

TEST(ReplayRecord, WhatTheRecorderWroteReadsAsTheWorkerDeliveredIt) {
  // A terrain chunk whose heights are not UTF-8, and one whose heights happen to be.
  const std::string terrain = std::string("TERRAINCHUNKDATA \n1\n7\nTERRAINDATASTARTS\xFF\x00\x81", 42);
  const std::string readableTerrain = "TERRAINCHUNKDATA \n3\n8\nTERRAINDATASTARTS\x01\x02";
  const std::string binary("PLAYERSHORT \n\xC3(", 15);
  const std::string content = kHeader + line(0ms, Direction::Out, "LOGIN alice ********") +
                              line(250ms, Direction::In, "LCLWC \nx\n42\n7") + line(1250ms, Direction::In, terrain) +
                              line(1250ms, Direction::In, readableTerrain) + line(61'000ms, Direction::In, binary) +
                              line(61'001ms, Direction::Out, "PONG PING");
  const ReplayRecord record = ReplayRecord::parse(content, "r.jsonl");
  EXPECT_TRUE(record.madeByAutoplay);
  EXPECT_TRUE(record.madeBy.starts_with("meridian-client ")) << record.madeBy;
  EXPECT_TRUE(record.warnings.empty());
  ASSERT_EQ(record.lines.size(), 6u);

  const struct {
    double seconds;
    ReplayLine::Direction direction;
    std::string text;
    bool packet;
  } expected[] = {
      {0.0, ReplayLine::Direction::Out, "LOGIN alice ********", false},
      {0.25, ReplayLine::Direction::In, "LCLWC \nx\n42\n7", false},
      {1.25, ReplayLine::Direction::In, NetworkInterface::ClientSocketThread::messageOf(terrain).text, true},
      {1.25, ReplayLine::Direction::In, readableTerrain, true},
      {61.0, ReplayLine::Direction::In, NetworkInterface::ClientSocketThread::messageOf(binary).text, false},
      {61.001, ReplayLine::Direction::Out, "PONG PING", false},
  };
  for (std::size_t i = 0; i < record.lines.size(); ++i) {
    const ReplayLine& got = record.lines[i];
    EXPECT_DOUBLE_EQ(got.seconds, expected[i].seconds) << i;
    EXPECT_EQ(got.direction, expected[i].direction) << i;
    EXPECT_EQ(got.message.text, expected[i].text) << i;
    EXPECT_EQ(got.message.packet.has_value(), expected[i].packet) << i;
    EXPECT_EQ(got.lineNumber, i + 2) << i;
  }
  // A chunk's bytes come back whole, for the handler to take its heights from.
  EXPECT_EQ(std::string(record.lines[2].message.packet->begin(), record.lines[2].message.packet->end()), terrain);
  EXPECT_EQ(std::string(record.lines[3].message.packet->begin(), record.lines[3].message.packet->end()),
            readableTerrain);
  EXPECT_DOUBLE_EQ(record.lengthSeconds(), 61.001);
  EXPECT_DOUBLE_EQ(record.startedAt,
                   static_cast<double>(duration_cast<milliseconds>(kStart.time_since_epoch()).count()) / 1000.0);
}

TEST(ReplayRecord, ARecordThatCannotBePlayedIsRefusedWithItsLine) {
  const std::string ok = line(0ms, Direction::In, "PING");
  const std::string at3 = kHeader + ok;
  // The parser's own reason follows its column: only its start is held.
  const struct {
    std::string content;
    std::string error;
    bool reasonFollows = false;
  } cases[] = {
      {"", "r.jsonl: an empty file, not a record"},
      {ok + ok, "r.jsonl:1: not a record of meridian-client: its first line is no record header"},
      {"not json\n" + ok, "r.jsonl:1: not a record of meridian-client: its first line is no record header"},
      {R"({"record":"meridian-client traffic","version":2,"client":"meridian-client 9.1"})"
       "\n" +
           ok,
       "r.jsonl:1: a record of version 2 (made by meridian-client 9.1); this client reads version 1"},
      {R"({"record":"meridian-client traffic","client":"x"})"
       "\n",
       "r.jsonl:1: a record of version none (made by x); this client reads version 1"},
      {R"({"record":"meridian-client traffic","version":1.0,"client":"x"})"
       "\n",
       "r.jsonl:1: a record of version 1.0 (made by x); this client reads version 1"},
      {R"({"record":"meridian-client traffic","version":"1","client":"x"})"
       "\n",
       "r.jsonl:1: a record of version \"1\" (made by x); this client reads version 1"},
      {at3 + "{\"t\":\"2026-12-23T21:15:06.123Z\",\"dir\":\"in\",\"text\":\"PING\"\n" + ok,
       "r.jsonl:3: not a JSON object (column 57: syntax error while parsing object - unexpected end of input; "
       "expected '}')"},
      {at3 + "{\"t\":\"2026-12-23T21:15:06.123Z\",\"text\":\"a\\q\"}\n",
       "r.jsonl:3: not a JSON object (column 43: syntax error while parsing value - invalid string: forbidden "
       "character after backslash",
       true},
      // One object a line: not two, nor another value, nor text after it.
      {at3 + ok.substr(0, ok.size() - 1) + ok, "r.jsonl:3: not a JSON object (column 58: ", true},
      {at3 + "[" + ok.substr(0, ok.size() - 1) + "]\n", "r.jsonl:3: not a JSON object (a JSON array)"},
      {at3 + "\"PING\"\n", "r.jsonl:3: not a JSON object (a JSON string)"},
      {at3 + "{} x\n", "r.jsonl:3: not a JSON object (column 4: ", true},
      // Raw bytes that are not UTF-8 make no JSON text: the recorder writes such a
      // message in base64.
      {at3 + "{\"t\":\"2026-12-23T21:15:06.123Z\",\"dir\":\"in\",\"text\":\"P\xFFNG\"}\n",
       "r.jsonl:3: not a JSON object (column 53: syntax error while parsing value - invalid string: ill-formed "
       "UTF-8 byte",
       true},
      // A number beyond a double is the parser's other kind of error.
      {at3 + R"({"t":"2026-12-23T21:15:06.123Z","dropped":1e400})"
             "\n",
       "r.jsonl:3: not a JSON object (number overflow parsing '1e400')"},
      {kHeader + ok +
           R"({"dir":"in","text":"PING"})"
           "\n",
       "r.jsonl:3: no time (\"t\")"},
      {kHeader + ok +
           R"({"t":"2026-12-23 21:15:06","dir":"in","text":"PING"})"
           "\n",
       "r.jsonl:3: the time \"2026-12-23 21:15:06\" is not a time of the form 2026-12-23T21:15:06.123Z"},
      {kHeader + line(5ms, Direction::In, "PING") + ok,
       "r.jsonl:3: the time \"2026-12-23T21:15:06.123Z\" goes back before the line above"},
  };
  for (const auto& [content, error, reasonFollows] : cases) {
    try {
      ReplayRecord::parse(content, "r.jsonl");
      ADD_FAILURE() << "not refused: " << content;
    } catch (const ReplayRecordError& e) {
      if (reasonFollows) {
        EXPECT_TRUE(std::string_view(e.what()).starts_with(error)) << e.what();
        EXPECT_TRUE(std::string_view(e.what()).ends_with(")")) << e.what();
      } else {
        EXPECT_EQ(e.what(), error) << content;
      }
    }
  }
}

TEST(ReplayRecord, ALineTheRestCanDoWithoutIsSkippedWithAWarning) {
  const std::string content = kHeader + line(0ms, Direction::In, "PING") +
                              R"({"t":"2026-12-23T21:15:06.200Z","dir":"sideways","text":"PING"})"
                              "\n"
                              R"({"t":"2026-12-23T21:15:06.300Z","dir":"in"})"
                              "\n"
                              R"({"t":"2026-12-23T21:15:06.400Z","dir":"in","base64":"***"})"
                              "\n"
                              R"({"t":"2026-12-23T21:15:06.500Z","dropped":12})"
                              "\n"
                              R"({"t":"2026-12-23T21:15:06.600Z","text":"PING"})"
                              "\n" +
                              line(1000ms, Direction::Out, "PONG PING") +
                              // Nested as deep as a file allows, which nothing may read by recursion.
                              R"({"t":"2026-12-23T21:15:07.150Z","dropped":)" + std::string(200'000, '[') +
                              std::string(200'000, ']') + "}\n" + R"({"t":"2026-12-23T21:15:07.200Z","dir":"in","te)";
  const ReplayRecord record = ReplayRecord::parse(content, "r.jsonl");
  ASSERT_EQ(record.lines.size(), 2u);
  EXPECT_EQ(record.lines[1].message.text, "PONG PING");
  EXPECT_EQ(record.lines[1].lineNumber, 8u);
  EXPECT_EQ(record.warnings, (std::vector<std::string>{
                                 "r.jsonl:3: skipped: an unknown direction \"sideways\"",
                                 "r.jsonl:4: skipped: no message (\"text\" or \"base64\")",
                                 "r.jsonl:5: skipped: its base64 does not decode",
                                 "r.jsonl:6: skipped: the recorder left out 12 messages here",
                                 "r.jsonl:7: skipped: no direction (\"dir\")",
                                 "r.jsonl:9: skipped: the recorder left out array messages here",
                                 "r.jsonl:10: skipped: the last line is cut short",
                             }));
}

TEST(ReplayRecord, AnyTextTheRecorderWritesReadsBackExactly) {
  const std::string texts[] = {
      "say \"hi\" \\o/ C:\\dir\\",
      std::string("nul\0 esc\x1b[31m del\x7f \b\f\r\n\t", 25),
      "caf\u00e9 \u00e6\u00f8 \u4e16\u754c \U0001F600 \u0085 \u2028\u2029 \uFFFE",
      // Text that looks like an escape stays as it is, a surrogate's among them.
      "\\ud800 \\u0041 \\\\ud83d\\ude00 \\",
  };
  std::string content = kHeader;
  for (std::size_t i = 0; i < std::size(texts); ++i) {
    content += line(milliseconds(i), Direction::In, texts[i]) + line(milliseconds(i), Direction::Out, texts[i]);
  }
  // A chunk whose header is not UTF-8 keeps its bytes too.
  const std::string chunk = std::string("TERRAINCHUNKDATA \n\xFF\n7\nTERRAINDATASTARTS\xC3\x00", 41);
  content += line(9ms, Direction::In, chunk);
  const ReplayRecord record = ReplayRecord::parse(content, "r.jsonl");
  ASSERT_EQ(record.lines.size(), 2 * std::size(texts) + 1);
  EXPECT_TRUE(record.warnings.empty());
  for (std::size_t i = 0; i < std::size(texts); ++i) {
    EXPECT_EQ(record.lines[2 * i].message.text, texts[i]) << i;
    EXPECT_EQ(record.lines[2 * i + 1].message.text, texts[i]) << i;
  }
  const auto& packet = record.lines.back().message.packet;
  ASSERT_TRUE(packet.has_value());
  EXPECT_EQ(std::string(packet->begin(), packet->end()), chunk);
}

TEST(ReplayRecord, JsonEscapesDecodeAndAHalfSurrogateIsNoCharacter) {
  const std::string content = kHeader +
                              R"({"t":"2026-12-23T21:15:06.124Z","dir":"in",)"
                              R"("text":"\ud83d\ude00 \u0041\/\u00E9 \ud800 \udc00\ud83d \ud800\u0041 \\ud800 \ud800"})"
                              "\n";
  const ReplayRecord record = ReplayRecord::parse(content, "r.jsonl");
  ASSERT_EQ(record.lines.size(), 1u);
  // A pair of surrogates is one character; a half alone none, whatever follows it.
  EXPECT_EQ(record.lines[0].message.text, "\U0001F600 A/\u00e9 \uFFFD \uFFFD\uFFFD \uFFFDA \\ud800 \uFFFD");
}

TEST(ReplayRecord, AFileIsReadPlainOrGzipped) {
  testing::TempDir dir;
  const std::string content = kHeader + line(0ms, Direction::In, "PING") + line(500ms, Direction::In, "LOGOUT");
  const wire::Bytes zipped = wire::gzip(wire::asBytes(content));
  const auto plain = dir.write("r.jsonl", content);
  const auto packed = dir.write("r.jsonl.gz", std::string(zipped.begin(), zipped.end()));
  for (const auto& path : {plain, packed}) {
    const ReplayRecord record = ReplayRecord::read(path.string());
    ASSERT_EQ(record.lines.size(), 2u) << path;
    EXPECT_EQ(record.lines[1].message.text, "LOGOUT");
  }
  EXPECT_THROW(ReplayRecord::read((dir / "missing.jsonl").string()), ReplayRecordError);
  EXPECT_THROW(ReplayRecord::read(dir.path().string()), ReplayRecordError);
  const auto broken = dir.write("broken.jsonl.gz", std::string(zipped.begin(), zipped.begin() + 12));
  EXPECT_THROW(ReplayRecord::read(broken.string()), ReplayRecordError);
}

}  // namespace
}  // namespace meridian::app
