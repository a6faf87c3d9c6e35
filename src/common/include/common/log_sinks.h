#pragma once
// The log sinks both programs write through (spdlog): the console on stderr, which a
// flag silences while other threads may still be logging, and log files that are
// their owner's alone and rotate by size.

#include <spdlog/sinks/sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>

namespace meridian::logsinks {

// Gated by a flag instead of being removed from a logger's sinks, since removing one
// races with the threads that log.
class GatedConsoleSink final : public spdlog::sinks::sink {
 public:
  std::atomic<bool> enabled{true};
  void log(const spdlog::details::log_msg& msg) override {
    if (enabled.load(std::memory_order_relaxed)) inner_.log(msg);
  }
  void flush() override { inner_.flush(); }
  void set_pattern(const std::string& pattern) override { inner_.set_pattern(pattern); }
  void set_formatter(std::unique_ptr<spdlog::formatter> f) override { inner_.set_formatter(std::move(f)); }

 private:
  spdlog::sinks::stderr_color_sink_mt inner_;
};

// A file at `path`, in a folder made if missing, that becomes path.1 (and so on, the
// oldest beyond `keptFiles` deleted) once it would grow past `maxBytes`. Each file is
// made readable by its owner only before it is opened, also after each rotation, since
// a reader who opened it while still empty could read all that comes later. Throws
// std::runtime_error ("cannot open the log file PATH: why") when it cannot be opened.
std::shared_ptr<spdlog::sinks::sink> ownerOnlyRotatingFile(const std::string& path, std::size_t maxBytes,
                                                           std::size_t keptFiles, const std::string& pattern);

}  // namespace meridian::logsinks
