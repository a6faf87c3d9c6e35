// A traffic record read back, on two inputs made of the same bytes:
// - the bytes as a whole record: it reads or is refused with ReplayRecordError, nothing
//   else, and what reads keeps the record's order;
// - the bytes as one message the recorder writes, both ways: it must read back as it
//   was delivered, with no warning.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/client/replay_record.h"
#include "app/client/traffic_recorder.h"
#include "net/client_socket_thread.h"

namespace {

using meridian::app::ReplayLine;
using meridian::app::ReplayRecord;
using meridian::app::TrafficRecorder;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "replay record: %s\n", what);
  std::abort();
}

void readWhole(std::string_view content) {
  ReplayRecord record;
  try {
    record = ReplayRecord::parse(content, "f");
  } catch (const meridian::app::ReplayRecordError&) {
    return;
  }
  double seconds = 0.0;
  std::size_t lineNumber = 1;
  for (const ReplayLine& line : record.lines) {
    if (!(line.seconds >= seconds)) fail("a line before the one above it");
    if (line.lineNumber <= lineNumber) fail("line numbers out of order");
    seconds = line.seconds;
    lineNumber = line.lineNumber;
  }
  for (const std::string& warning : record.warnings) {
    if (!warning.starts_with("f:")) fail("a warning without its line");
  }
}

void readBack(std::string_view bytes) {
  const TrafficRecorder::Clock::time_point when{std::chrono::hours(491'000)};
  const std::string content = TrafficRecorder::headerLine(false) +
                              TrafficRecorder::line(when, TrafficRecorder::Direction::In, bytes) +
                              TrafficRecorder::line(when, TrafficRecorder::Direction::Out, bytes);
  ReplayRecord record;
  try {
    record = ReplayRecord::parse(content, "f");
  } catch (const meridian::app::ReplayRecordError&) {
    fail("the recorder's lines are refused");
  }
  if (record.lines.size() != 2 || !record.warnings.empty()) fail("the recorder's lines are not read as two");
  const auto delivered = meridian::NetworkInterface::ClientSocketThread::messageOf(std::string(bytes));
  const auto& in = record.lines[0].message;
  if (in.text != delivered.text) fail("an incoming text changed");
  if (in.packet.has_value() != delivered.packet.has_value() || (in.packet && *in.packet != *delivered.packet)) {
    fail("a terrain chunk's bytes changed");
  }
  if (record.lines[1].message.text != bytes) fail("an outgoing text changed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  readWhole(input);
  readBack(input);
  return 0;
}
