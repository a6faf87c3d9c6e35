#pragma once
// The one log of the process: three levels, written through spdlog. Messages are
// the fixed texts of the game, often followed directly by a value.

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace meridian {

enum class LogLevel { Info, Warning, Error };

class Log {
 public:
  static void info(std::string_view text);
  // prefix followed directly by text; the two are joined only when some sink or
  // capture takes the line, so a long text costs nothing while nobody listens.
  static void info(std::string_view prefix, std::string_view text);
  static void warning(std::string_view text);
  static void error(std::string_view text);
  static void write(LogLevel level, std::string_view text);
  static void write(LogLevel level, std::string_view prefix, std::string_view text);

  // Lowest level that reaches the sinks (the console and an optional file).
  static void setLevel(LogLevel level);
  static LogLevel level();
  // Adds a file that receives every line from now on; throws when it cannot be opened.
  static void addFile(const std::string& path);
  // Silences the console sink (tests keep stderr quiet); capture sinks still see every line.
  static void setConsoleEnabled(bool enabled);
  // Parses "info", "warning" or "error"; throws std::invalid_argument otherwise.
  static LogLevel parseLevel(std::string_view name);
};

struct LogLine {
  LogLevel level;
  std::string text;
  bool operator==(const LogLine&) const = default;
};

// Collects every line written while it lives, whatever the log level setting.
// Tests attach one and assert the exact lines that matter.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<LogLine> lines() const;
  bool contains(LogLevel level, std::string_view text) const;
  bool contains(std::string_view text) const;
  // Number of lines equal to text, at any level.
  std::size_t count(std::string_view text) const;
  // True when some line starts with the prefix.
  bool containsPrefix(std::string_view prefix) const;
  void clear();

 private:
  friend class Log;
  void add(LogLevel level, std::string_view text);
  mutable std::mutex mutex_;
  std::vector<LogLine> lines_;
};

}  // namespace meridian
