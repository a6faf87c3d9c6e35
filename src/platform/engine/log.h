#pragma once
// The one log of the process: three levels, written through spdlog. Messages are
// the fixed texts of the game, often followed directly by a value.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace meridian {

enum class LogLevel { Info, Warning, Error };

// One line as a listener sees it. `trace` marks a development trace that the game
// writes at error level (Log::errorTrace): an error to the sinks, not a failure.
struct LogEvent {
  LogLevel level;
  std::string_view text;
  bool trace = false;
};

class LogSubscription;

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
  // A development trace that the game's design writes at error level (a record
  // created, a position): the sinks and captures get it as an error line with this
  // text, and listeners see it marked as a trace, so that a viewer of notable events
  // can leave it out.
  static void errorTrace(std::string_view text);
  // Whether a line of this level would reach a sink, a capture or a listener: a
  // caller whose text costs work to make (received text escaped for the log) asks
  // first, so that a line nobody takes costs nothing.
  static bool takes(LogLevel level);

  // Lowest level that reaches the sinks (the console and the files).
  static void setLevel(LogLevel level);
  static LogLevel level();
  // Adds a file, readable by its owner only, that receives every line from now on;
  // once it would grow past maxBytes it becomes path.1 (path.1 becomes path.2 and so
  // on, the oldest beyond keptFiles deleted) and a new one starts. Throws
  // std::runtime_error when it cannot be opened.
  static void addFile(const std::string& path, std::size_t maxBytes, std::size_t keptFiles);
  // Detaches every file (tests).
  static void removeFiles();
  // Silences the console sink (tests keep stderr quiet); capture sinks still see every line.
  static void setConsoleEnabled(bool enabled);
  // Parses "info", "warning" or "error"; throws std::invalid_argument otherwise.
  static LogLevel parseLevel(std::string_view name);

  // Calls `listener` with every line of `lowest` or above, whatever the log level
  // setting, until the subscription ends. It runs on the thread that writes the line
  // (the network worker's too), so it must be thread-safe and quick, and must not
  // log. Ending the subscription waits for a call in progress.
  using Listener = std::function<void(const LogEvent&)>;
  [[nodiscard]] static LogSubscription listen(LogLevel lowest, Listener listener);

 private:
  friend class LogSubscription;
  static void emit(LogLevel level, std::string_view text, bool trace);
  static void stopListening(std::uint64_t id);
};

// Ends its listener's calls when it goes.
class LogSubscription {
 public:
  LogSubscription() = default;
  explicit LogSubscription(std::uint64_t id) : id_(id) {}
  ~LogSubscription() { end(); }
  LogSubscription(LogSubscription&& other) noexcept : id_(other.id_) { other.id_ = 0; }
  LogSubscription& operator=(LogSubscription&& other) noexcept;
  LogSubscription(const LogSubscription&) = delete;
  LogSubscription& operator=(const LogSubscription&) = delete;
  void end();

 private:
  std::uint64_t id_ = 0;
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
