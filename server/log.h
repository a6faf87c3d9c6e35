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
#include <string>
#include <string_view>
#include <type_traits>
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
std::string format(std::string_view event, std::initializer_list<Field> fields);

void write(Level level, std::string_view event, std::initializer_list<Field> fields = {});
inline void debug(std::string_view event, std::initializer_list<Field> fields = {}) { write(Level::Debug, event, fields); }
inline void info(std::string_view event, std::initializer_list<Field> fields = {}) { write(Level::Info, event, fields); }
inline void warning(std::string_view event, std::initializer_list<Field> fields = {}) { write(Level::Warning, event, fields); }
inline void error(std::string_view event, std::initializer_list<Field> fields = {}) { write(Level::Error, event, fields); }

// Lowest level that reaches the console and the file.
void setLevel(Level level);
// Parses "debug", "info", "warning" or "error"; throws std::invalid_argument otherwise.
Level parseLevel(std::string_view name);
// Every line from now on also goes to this file (appended); throws when it cannot be opened.
// The file is made readable by its owner only: the log names users and addresses.
void addFile(const std::string& path);
// Stops writing to the files added so far (tests; no other thread may log meanwhile).
void removeFiles();
void setConsoleEnabled(bool enabled);
void flush();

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
  friend void write(Level, std::string_view, std::initializer_list<Field>);
  void add(std::string line);
  static bool holds(const std::string& line, std::initializer_list<std::string_view> pieces);
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::string> lines_;
};

}  // namespace meridian::server::log
