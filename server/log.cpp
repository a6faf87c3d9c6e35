#include "server/log.h"

#include <spdlog/spdlog.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "common/log_sinks.h"
#include "wire/text.h"

namespace meridian::server::log {
namespace {

constexpr const char* kPattern = "%Y-%m-%d %H:%M:%S.%e %-7l %v";

spdlog::level::level_enum toSpd(Level level) {
  switch (level) {
    case Level::Debug: return spdlog::level::debug;
    case Level::Info: return spdlog::level::info;
    case Level::Warning: return spdlog::level::warn;
    case Level::Error: return spdlog::level::err;
  }
  // Reached only by a value outside the four enumerators, which then counts as info.
  return spdlog::level::info;
}

struct State {
  std::shared_ptr<spdlog::logger> logger;
  std::shared_ptr<logsinks::GatedConsoleSink> console;
  std::mutex captureMutex;
  std::vector<Capture*> captures;

  State() {
    console = std::make_shared<logsinks::GatedConsoleSink>();
    // Not registered with spdlog: the client's log in the same test process keeps its own.
    logger = std::make_shared<spdlog::logger>("meridian-server", console);
    logger->set_pattern(kPattern);
    logger->set_level(spdlog::level::info);
    logger->flush_on(spdlog::level::info);
  }
};

State& state() {
  static State s;
  return s;
}

bool needsQuotes(std::string_view v) {
  if (v.empty()) return true;
  return std::any_of(v.begin(), v.end(), [](char c) {
    // Without the cast, a signed char would make UTF-8 bytes negative, thus below the blank, and
    // quote every non-ASCII value.
    auto u = static_cast<unsigned char>(c);
    return u <= ' ' || u == 0x7F || c == '"' || c == '=' || c == '\\';
  });
}

// Client values go through the same escaping and cut as the client's log of what it
// received; a quoted value also escapes its quotes.
void appendValue(std::string& out, std::string_view v) {
  std::string logged = text::forLog(v);
  // A value that forLog altered is quoted even when no character demands it, so a bare value is
  // the exact original.
  if (logged == v && !needsQuotes(v)) {
    out.append(logged);
    return;
  }
  out += '"';
  for (char c : logged) {
    if (c == '"') out += '\\';
    out += c;
  }
  out += '"';
}

}  // namespace

Field::Field(std::string_view k, double v) : key(k), value(text::formatDouble(v)) {}

std::string format(std::string_view event, std::span<const Field> fields) {
  std::string out = "event=";
  appendValue(out, event);
  for (const Field& f : fields) {
    out += ' ';
    out.append(f.key);
    out += '=';
    appendValue(out, f.value);
  }
  return out;
}

void write(Level level, std::string_view event, std::span<const Field> fields) {
  State& s = state();
  auto spd = toSpd(level);
  bool toSinks = s.logger->should_log(spd);
  std::unique_lock lock(s.captureMutex);
  if (!toSinks && s.captures.empty()) return;
  std::string line = format(event, fields);
  for (Capture* c : s.captures) c->add(line);
  lock.unlock();
  if (toSinks) s.logger->log(spd, line);
}

void setLevel(Level level) { state().logger->set_level(toSpd(level)); }

Level parseLevel(std::string_view name) {
  if (name == "debug") return Level::Debug;
  if (name == "info") return Level::Info;
  if (name == "warning") return Level::Warning;
  if (name == "error") return Level::Error;
  throw std::invalid_argument("unknown log level \"" + std::string(name) + "\" (debug, info, warning or error)");
}

void addFile(const std::string& path, std::size_t maxBytes, std::size_t keptFiles) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0 || ::fchmod(fd, S_IRUSR | S_IWUSR) != 0) {
    std::string why = std::strerror(errno);
    if (fd >= 0) ::close(fd);
    throw std::runtime_error("cannot open the log file " + path + ": " + why);
  }
  ::close(fd);
  // The log names users and their addresses: its files are the owner's alone.
  state().logger->sinks().push_back(logsinks::ownerOnlyRotatingFile(path, maxBytes, keptFiles, kPattern));
}

void removeFiles() {
  auto& sinks = state().logger->sinks();
  // Compares pointers, so the console sink stays even while it is disabled.
  std::erase_if(sinks, [](const spdlog::sink_ptr& sink) { return sink != state().console; });
}

void setConsoleEnabled(bool enabled) { state().console->enabled = enabled; }

void flush() { state().logger->flush(); }

void SessionLines::write(Level level, std::int64_t nowMs, std::uint64_t session, std::string_view event,
                         std::initializer_list<Field> fields) {
  std::vector<Event>& events = events_[session];
  auto it = std::find_if(events.begin(), events.end(), [&](const Event& e) { return e.name == event; });
  if (it == events.end()) {
    it = events.insert(events.end(), Event{std::string(event), level, nowMs, 0, 0});
  }
  Event& e = *it;
  e.level = level;
  if (nowMs - e.windowStartMs >= 1000) {
    e.windowStartMs = nowMs;
    e.inWindow = 0;
  }
  if (e.inWindow >= kPerSecond) {
    ++e.leftOut;
    return;
  }
  ++e.inWindow;
  std::vector<Field> all;
  all.reserve(fields.size() + 2);
  all.emplace_back("session", session);
  all.insert(all.end(), fields.begin(), fields.end());
  if (e.leftOut > 0) all.emplace_back("left_out", e.leftOut);
  e.leftOut = 0;
  log::write(level, event, all);
}

void SessionLines::forget(std::uint64_t session) {
  auto it = events_.find(session);
  if (it == events_.end()) return;
  for (const Event& e : it->second) {
    if (e.leftOut > 0) {
      log::write(e.level, "lines_left_out", {{"session", session}, {"line", e.name}, {"count", e.leftOut}});
    }
  }
  events_.erase(it);
}

Capture::Capture() {
  State& s = state();
  std::lock_guard lock(s.captureMutex);
  s.captures.push_back(this);
}

Capture::~Capture() {
  State& s = state();
  // Waits for a write that is still feeding the captures; after the erase no writer can reach this
  // object.
  std::lock_guard lock(s.captureMutex);
  s.captures.erase(std::remove(s.captures.begin(), s.captures.end(), this), s.captures.end());
}

// Called with captureMutex held, so the lock order is captureMutex, then mutex_. Waiters are
// notified after mutex_ is released and can take it straight away.
void Capture::add(std::string line) {
  {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
  }
  changed_.notify_all();
}

std::vector<std::string> Capture::lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

// The pieces may stand in any order or overlap; an empty list matches every line.
bool Capture::holds(const std::string& line, std::initializer_list<std::string_view> pieces) {
  return std::all_of(pieces.begin(), pieces.end(),
                     [&](std::string_view p) { return line.find(p) != std::string::npos; });
}

bool Capture::contains(std::initializer_list<std::string_view> pieces) const {
  std::lock_guard lock(mutex_);
  return std::any_of(lines_.begin(), lines_.end(), [&](const std::string& l) { return holds(l, pieces); });
}

bool Capture::mentions(std::string_view text) const { return contains({text}); }

bool Capture::waitFor(std::initializer_list<std::string_view> pieces, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // The condition is tested before the first wait, so a line that came earlier counts, and once
  // more at the timeout.
  return changed_.wait_for(lock, timeout, [&] {
    return std::any_of(lines_.begin(), lines_.end(), [&](const std::string& l) { return holds(l, pieces); });
  });
}

}  // namespace meridian::server::log
