#include "platform/engine/log.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>

#include "common/log_sinks.h"

namespace meridian {
namespace {

constexpr const char* kPattern = "%Y-%m-%d %H:%M:%S.%e %-7l %v";
// Above every level: nobody listens.
constexpr int kNobodyListens = static_cast<int>(LogLevel::Error) + 1;

spdlog::level::level_enum toSpd(LogLevel level) {
  switch (level) {
    case LogLevel::Info: return spdlog::level::info;
    case LogLevel::Warning: return spdlog::level::warn;
    case LogLevel::Error: return spdlog::level::err;
  }
  return spdlog::level::info;
}

struct ListenerEntry {
  std::uint64_t id;
  LogLevel lowest;
  Log::Listener listener;
};

struct LogState {
  std::shared_ptr<spdlog::logger> logger;
  std::shared_ptr<logsinks::GatedConsoleSink> console;
  std::atomic<LogLevel> level{LogLevel::Info};
  std::atomic<int> files{0};
  std::mutex captureMutex;
  std::vector<LogCapture*> captures;
  std::mutex listenerMutex;
  std::vector<ListenerEntry> listeners;
  std::uint64_t nextListener = 1;
  // The lowest level some listener takes, so that a line nobody wants costs no lock.
  std::atomic<int> lowestListened{kNobodyListens};

  LogState() {
    console = std::make_shared<logsinks::GatedConsoleSink>();
    logger = std::make_shared<spdlog::logger>("meridian", console);
    logger->set_pattern(kPattern);
    logger->set_level(spdlog::level::info);
    logger->flush_on(spdlog::level::warn);
  }
};

LogState& logState() {
  static LogState s;
  return s;
}

// Called with the listener lock held.
void updateLowestListened(LogState& s) {
  int lowest = kNobodyListens;
  for (const ListenerEntry& entry : s.listeners) lowest = std::min(lowest, static_cast<int>(entry.lowest));
  s.lowestListened = lowest;
}

bool someoneListens(LogState& s, LogLevel level) { return static_cast<int>(level) >= s.lowestListened.load(); }

}  // namespace

void Log::info(std::string_view text) { write(LogLevel::Info, text); }
void Log::warning(std::string_view text) { write(LogLevel::Warning, text); }
void Log::error(std::string_view text) { write(LogLevel::Error, text); }

void Log::write(LogLevel level, std::string_view text) { emit(level, text, false); }

void Log::errorTrace(std::string_view text) { emit(LogLevel::Error, text, true); }

void Log::emit(LogLevel level, std::string_view text, bool trace) {
  LogState& s = logState();
  {
    std::lock_guard lock(s.captureMutex);
    for (LogCapture* capture : s.captures) capture->add(level, text);
  }
  if (someoneListens(s, level)) {
    std::lock_guard lock(s.listenerMutex);
    for (const ListenerEntry& entry : s.listeners) {
      if (level >= entry.lowest) entry.listener(LogEvent{level, text, trace});
    }
  }
  if (level < s.level.load()) return;
  // Passed as the message itself: no formatting pass over a possibly long text.
  s.logger->log(toSpd(level), spdlog::string_view_t(text.data(), text.size()));
}

void Log::info(std::string_view prefix, std::string_view text) { write(LogLevel::Info, prefix, text); }

bool Log::takes(LogLevel level) {
  LogState& s = logState();
  if (level >= s.level.load() && (s.console->enabled.load() || s.files.load() > 0)) return true;
  if (someoneListens(s, level)) return true;
  std::lock_guard lock(s.captureMutex);
  return !s.captures.empty();
}

void Log::write(LogLevel level, std::string_view prefix, std::string_view text) {
  if (!takes(level)) return;
  std::string line;
  line.reserve(prefix.size() + text.size());
  line.append(prefix).append(text);
  write(level, line);
}

void Log::setLevel(LogLevel level) { logState().level = level; }

LogLevel Log::level() { return logState().level.load(); }

// Called while setting up, before other threads log.
void Log::addFile(const std::string& path, std::size_t maxBytes, std::size_t keptFiles) {
  // The log tells where the player is: its files are the owner's alone.
  logState().logger->sinks().push_back(logsinks::ownerOnlyRotatingFile(path, maxBytes, keptFiles, kPattern));
  ++logState().files;
}

void Log::removeFiles() {
  LogState& s = logState();
  std::erase_if(s.logger->sinks(), [&](const spdlog::sink_ptr& sink) { return sink != s.console; });
  s.files = 0;
}

void Log::setConsoleEnabled(bool enabled) { logState().console->enabled = enabled; }

LogLevel Log::parseLevel(std::string_view name) {
  if (name == "info") return LogLevel::Info;
  if (name == "warning") return LogLevel::Warning;
  if (name == "error") return LogLevel::Error;
  throw std::invalid_argument("log level must be info, warning or error");
}

LogSubscription Log::listen(LogLevel lowest, Listener listener) {
  LogState& s = logState();
  std::lock_guard lock(s.listenerMutex);
  const std::uint64_t id = s.nextListener++;
  s.listeners.push_back({id, lowest, std::move(listener)});
  updateLowestListened(s);
  return LogSubscription(id);
}

void Log::stopListening(std::uint64_t id) {
  LogState& s = logState();
  std::lock_guard lock(s.listenerMutex);
  std::erase_if(s.listeners, [&](const ListenerEntry& entry) { return entry.id == id; });
  updateLowestListened(s);
}

LogSubscription& LogSubscription::operator=(LogSubscription&& other) noexcept {
  if (this != &other) {
    end();
    id_ = other.id_;
    other.id_ = 0;
  }
  return *this;
}

void LogSubscription::end() {
  if (id_ == 0) return;
  Log::stopListening(id_);
  id_ = 0;
}

LogCapture::LogCapture() {
  std::lock_guard lock(logState().captureMutex);
  logState().captures.push_back(this);
}

LogCapture::~LogCapture() {
  LogState& s = logState();
  std::lock_guard lock(s.captureMutex);
  s.captures.erase(std::remove(s.captures.begin(), s.captures.end(), this), s.captures.end());
}

void LogCapture::add(LogLevel level, std::string_view text) {
  std::lock_guard lock(mutex_);
  lines_.push_back({level, std::string(text)});
}

std::vector<LogLine> LogCapture::lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

bool LogCapture::contains(LogLevel level, std::string_view text) const {
  std::lock_guard lock(mutex_);
  return std::any_of(lines_.begin(), lines_.end(),
                     [&](const LogLine& l) { return l.level == level && l.text == text; });
}

bool LogCapture::contains(std::string_view text) const { return count(text) > 0; }

std::size_t LogCapture::count(std::string_view text) const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(
      std::count_if(lines_.begin(), lines_.end(), [&](const LogLine& l) { return l.text == text; }));
}

bool LogCapture::containsPrefix(std::string_view prefix) const {
  std::lock_guard lock(mutex_);
  return std::any_of(lines_.begin(), lines_.end(), [&](const LogLine& l) { return l.text.starts_with(prefix); });
}

void LogCapture::clear() {
  std::lock_guard lock(mutex_);
  lines_.clear();
}

}  // namespace meridian
