#pragma once
// The development server's own log: structured lines "event=... key=value ...",
// written through spdlog to the console and, when asked, a file. Values that come
// from clients are quoted and escaped so that a line stays one line. Passwords and
// digests are never given to it.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace meridian::server::log {

enum class Level { Debug, Info, Warning, Error };

struct Field {
  Field(std::string_view k, std::string_view v) : key(k), value(v) {}
  Field(std::string_view k, const std::string& v) : key(k), value(v) {}
  Field(std::string_view k, const char* v) : key(k), value(v) {}
  template <class Int, std::enable_if_t<std::is_integral_v<Int> && !std::is_same_v<Int, bool>, int> = 0>
  Field(std::string_view k, Int v) : key(k), value(std::to_string(v)) {}
  Field(std::string_view k, bool v) : key(k), value(v ? "true" : "false") {}
  Field(std::string_view k, double v);

  std::string_view key;
  std::string value;
};

// "event=NAME k1=v1 k2=v2", values quoted when they hold blanks, quotes, "=" or
// control characters, escaped and cut as text::forLog does.
std::string format(std::string_view event, std::span<const Field> fields);
inline std::string format(std::string_view event, std::initializer_list<Field> fields) {
  return format(event, std::span<const Field>(fields.begin(), fields.size()));
}

void write(Level level, std::string_view event, std::span<const Field> fields);
inline void write(Level level, std::string_view event, std::initializer_list<Field> fields = {}) {
  write(level, event, std::span<const Field>(fields.begin(), fields.size()));
}
inline void debug(std::string_view event, std::initializer_list<Field> fields = {}) {
  write(Level::Debug, event, fields);
}
inline void info(std::string_view event, std::initializer_list<Field> fields = {}) {
  write(Level::Info, event, fields);
}
inline void warning(std::string_view event, std::initializer_list<Field> fields = {}) {
  write(Level::Warning, event, fields);
}
inline void error(std::string_view event, std::initializer_list<Field> fields = {}) {
  write(Level::Error, event, fields);
}

// Lowest level that reaches the console and the file.
void setLevel(Level level);
// Parses "debug", "info", "warning" or "error"; throws std::invalid_argument otherwise.
Level parseLevel(std::string_view name);
// A log file is rotated when it reaches this size, and this many older ones are kept
// (FILE.1.EXT the newest), as the client's are.
constexpr std::size_t kFileBytes = 10u << 20;
constexpr std::size_t kFilesKept = 3;
// Every line from now on also goes to this file (appended, and rotated); throws when it
// cannot be opened. The files are made readable by their owner only: the log names
// users and addresses.
void addFile(const std::string& path, std::size_t maxBytes = kFileBytes, std::size_t keptFiles = kFilesKept);
// Stops writing to the files added so far (tests; no other thread may log meanwhile).
void removeFiles();
void setConsoleEnabled(bool enabled);
void flush();

// The lines that one session can cause at will (a command refused, a position off the
// globe): at most kPerSecond a second of each event per session, so that no client can
// flood the log. The next line of that event that goes out says how many were left
// out before it (left_out=N); forget() says it for those still untold when the session
// goes. Lines carry the session as their first field. Server time; one thread.
class SessionLines {
 public:
  static constexpr int kPerSecond = 5;

  void write(Level level, std::int64_t nowMs, std::uint64_t session, std::string_view event,
             std::initializer_list<Field> fields = {});
  void warning(std::int64_t nowMs, std::uint64_t session, std::string_view event,
               std::initializer_list<Field> fields = {}) {
    write(Level::Warning, nowMs, session, event, fields);
  }
  void info(std::int64_t nowMs, std::uint64_t session, std::string_view event,
            std::initializer_list<Field> fields = {}) {
    write(Level::Info, nowMs, session, event, fields);
  }
  void debug(std::int64_t nowMs, std::uint64_t session, std::string_view event,
             std::initializer_list<Field> fields = {}) {
    write(Level::Debug, nowMs, session, event, fields);
  }
  // Logs "lines_left_out" for each event with lines still untold, and forgets the session.
  void forget(std::uint64_t session);
  std::size_t sessions() const { return events_.size(); }

 private:
  struct Event {
    std::string name;
    Level level = Level::Info;
    std::int64_t windowStartMs = 0;
    int inWindow = 0;
    std::size_t leftOut = 0;
  };
  std::unordered_map<std::uint64_t, std::vector<Event>> events_;
};

// Collects every line written while it lives, whatever the level (tests).
class Capture {
 public:
  Capture();
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  std::vector<std::string> lines() const;
  // A line that holds every one of the pieces.
  bool contains(std::initializer_list<std::string_view> pieces) const;
  // Whether any line holds the text anywhere.
  bool mentions(std::string_view text) const;
  // Waits until a line holds every piece (lines written on other threads); false
  // when none did within the timeout.
  bool waitFor(std::initializer_list<std::string_view> pieces, std::chrono::milliseconds timeout) const;

 private:
  friend void write(Level, std::string_view, std::span<const Field>);
  void add(std::string line);
  static bool holds(const std::string& line, std::initializer_list<std::string_view> pieces);
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::string> lines_;
};

}  // namespace meridian::server::log
