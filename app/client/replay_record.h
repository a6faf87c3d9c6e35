#pragma once
// A traffic record (traffic_recorder.h) read back for --replay: its header, then each
// message with its time in seconds since the record's first, in the record's order.
//
// What a record may hold wrong, and what becomes of it:
// - refused (ReplayRecordError, with the line's number): a first line that is not a
//   record's header, a header of another version, a line that is not one JSON object
//   (JSON text is UTF-8: the recorder writes a message of other bytes in base64), a
//   line without a time or with one that does not read, a time before the line above;
// - skipped with one warning each (the rest still plays): a last line cut short without
//   its line end (the recorder stopped mid-write), a direction other than "in" or
//   "out", a message without "text" or "base64", or base64 that does not decode, and a
//   note of messages the recorder had to leave out.
// A \u escape of half a surrogate pair alone reads as U+FFFD.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "net/network_interface.h"

namespace meridian::app {

class ReplayRecordError : public std::runtime_error {
 public:
  explicit ReplayRecordError(const std::string& what) : std::runtime_error(what) {}
};

struct ReplayLine {
  enum class Direction { In, Out };
  // Since the record's first message.
  double seconds = 0.0;
  Direction direction = Direction::In;
  // Incoming: as the network worker delivers it (a terrain chunk with its bytes);
  // outgoing: the text sent (a login's secrets masked).
  NetworkInterface::ReceivedMessage message;
  std::size_t lineNumber = 0;
};

struct ReplayRecord {
  std::vector<ReplayLine> lines;
  // The header's word: the client that made the record played by itself.
  bool madeByAutoplay = false;
  // The client's version that made it, as its header says.
  std::string madeBy;
  // Seconds since the Unix epoch of the first message.
  double startedAt = 0.0;
  // "FILE:LINE: ..." for each line skipped.
  std::vector<std::string> warnings;

  // The time of the last line; 0 for a record without messages.
  double lengthSeconds() const { return lines.empty() ? 0.0 : lines.back().seconds; }

  // Throws ReplayRecordError, which names `name` and the line.
  static ReplayRecord parse(std::string_view content, const std::string& name);
  // The file's content parsed, inflated first when it is gzip (a record kept compressed);
  // a file that cannot be read, or one beyond kMostBytes, is refused the same way.
  static ReplayRecord read(const std::string& path);

  // A record is read whole: the recorder rotates its files at 10 MiB.
  static constexpr std::size_t kMostBytes = 64u << 20;
};

// Milliseconds since the Unix epoch of the record's "2026-12-23T21:15:06.123Z"; throws
// std::invalid_argument for any other form.
std::int64_t parseRecordTime(std::string_view text);

}  // namespace meridian::app
