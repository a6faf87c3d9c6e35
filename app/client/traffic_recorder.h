#pragma once
// --record: every message in and out, one JSON object a line, such as
//   {"t":"2026-12-23T21:15:06.123Z","dir":"out","text":"PONG PING"}
// in a file that is its owner's alone. Each file opens with a header line that names
// the format, its version, the client and whether it played by itself (--autoplay), so
// that --replay (replay_record.h) knows what it reads. A message that is not UTF-8 (a terrain chunk's
// heights) keeps its exact bytes as "base64" instead of "text"; a terrain chunk keeps its
// header up to the heights' marker as "text" and the heights as "heights", in base64. The login and the
// account creation keep their keyword and user name; the rest (the password's digest)
// is masked before anything is kept. The network worker only stamps, masks and copies; a
// thread of the recorder's own writes each batch at once, so a slow disk never holds
// up the network and a crash loses at most the last lines. The file rotates by size
// as the log does ("record.jsonl", then "record.1.jsonl" ...), whole lines in each.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "client_options.h"
#include "net/traffic_observer.h"

namespace meridian::app {

class TrafficRecorder final : public TrafficObserver {
 public:
  enum class Direction { In, Out };
  using Clock = std::chrono::system_clock;

  // Creates or empties the file, which must be a regular file and not reached through
  // a symbolic link (so the record never writes over, or changes the mode of, a file
  // somebody pointed it at); throws std::runtime_error when it cannot. Beyond maxBytes
  // the file is renamed to its first older name, the older ones moved along, keeping
  // keptFiles, and a fresh one begun.
  explicit TrafficRecorder(const std::string& path, std::size_t maxBytes = kLogFileBytes,
                           std::size_t keptFiles = kLogFilesKept, bool autoplay = false);
  // Writes what is still waiting and closes the file.
  ~TrafficRecorder() override;
  TrafficRecorder(const TrafficRecorder&) = delete;
  TrafficRecorder& operator=(const TrafficRecorder&) = delete;

  void sent(std::string_view text) override;
  void received(const NetworkInterface::ReceivedMessage& message) override;

  // What the record keeps of an outgoing text: "LOGIN" and "ACCOUNTCREATION" keep the
  // keyword and the user name, and everything after the name is one fixed mask.
  static std::string masked(std::string_view text);
  // One line of the record, its line feed included.
  static std::string line(Clock::time_point when, Direction direction, std::string_view bytes);
  // The bytes as a JSON string, quotes included: control characters (C0, DEL and C1)
  // and U+2028/U+2029 escaped, and each ill-formed piece of UTF-8 written as U+FFFD.
  static void appendJsonString(std::string& out, std::string_view bytes);
  // "2026-12-23T21:15:06.123Z".
  static std::string utcTimestamp(Clock::time_point when);
  // The first line of each file, its line feed included.
  static std::string headerLine(bool autoplay);
  static constexpr std::string_view kFormatName = "meridian-client traffic";
  static constexpr std::int64_t kFormatVersion = 1;

  // Messages waiting to be written may hold this much; beyond it new ones are only
  // counted, and the record says how many it lacks.
  static constexpr std::size_t kMaxWaitingBytes = 64u << 20;

 private:
  struct Entry {
    Clock::time_point when;
    Direction direction;
    std::string bytes;
  };

  void add(Direction direction, std::string bytes);
  void writeOut();
  // Adds one line to `out`, written first and the file rotated when the line would
  // take the file past its size.
  void append(std::string& out, const std::string& line);
  void flush(std::string& out);
  void rotate();
  void writeAll(const std::string& text);

  const std::string path_;
  const std::size_t maxBytes_;
  const std::size_t keptFiles_;
  const std::string header_;
  int fd_ = -1;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::vector<Entry> waiting_;
  std::size_t waitingBytes_ = 0;
  std::uint64_t dropped_ = 0;
  bool closing_ = false;
  // Only the writer thread touches these.
  bool writeFailed_ = false;
  std::size_t fileBytes_ = 0;
  std::thread writer_;
};

}  // namespace meridian::app
