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
  const struct {
    std::string content;
    std::string error;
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
      {kHeader + ok + "{\"t\":\"2026-12-23T21:15:06.123Z\",\"dir\":\"in\",\"text\":\"PING\"\n" + ok,
       "r.jsonl:3: not a JSON object (expected '}')"},
      {kHeader + ok + "{\"t\":\"2026-12-23T21:15:06.123Z\",\"text\":\"a\\q\"}\n",
       "r.jsonl:3: not a JSON object (a bad escape)"},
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
  for (const auto& [content, error] : cases) {
    try {
      ReplayRecord::parse(content, "r.jsonl");
      ADD_FAILURE() << "not refused: " << content;
    } catch (const ReplayRecordError& e) {
      EXPECT_EQ(e.what(), error) << content;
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
                              R"({"t":"2026-12-23T21:15:07.200Z","dir":"in","te)";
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
                                 "r.jsonl:9: skipped: the last line is cut short",
                             }));
}

TEST(ReplayRecord, JsonStringsDecodeAsTheRecorderEscapesThem) {
  const std::string text = "a\"\\\n\t\x01\x7F\u00e9\u2028\U0001F600";
  const ReplayRecord record = ReplayRecord::parse(kHeader + line(0ms, Direction::In, text) +
                                                      R"({"t":"2026-12-23T21:15:06.124Z","dir":"in",)"
                                                      R"("text":"\ud83d\ude00 \ud800 \u0041\/"})"
                                                      "\n",
                                                  "r.jsonl");
  ASSERT_EQ(record.lines.size(), 2u);
  EXPECT_EQ(record.lines[0].message.text, text);
  // A pair of surrogates is one character; a lone one none.
  EXPECT_EQ(record.lines[1].message.text, "\U0001F600 \uFFFD A/");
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
