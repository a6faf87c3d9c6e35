#include "common/log_sinks.h"

#include <fcntl.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

namespace meridian::logsinks {
namespace {

// Best effort: when this fails, the sink's own open fails too and says why.
void createOwnerOnly(const spdlog::filename_t& path) {
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) return;
  (void)::fchmod(fd, S_IRUSR | S_IWUSR);
  ::close(fd);
}

}  // namespace

std::shared_ptr<spdlog::sinks::sink> ownerOnlyRotatingFile(const std::string& path, std::size_t maxBytes,
                                                           std::size_t keptFiles, const std::string& pattern) {
  spdlog::file_event_handlers handlers;
  handlers.before_open = createOwnerOnly;
  try {
    auto sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(path, maxBytes, keptFiles, false, handlers);
    sink->set_pattern(pattern);
    return sink;
  } catch (const spdlog::spdlog_ex& e) {
    throw std::runtime_error("cannot open the log file " + path + ": " + e.what());
  }
}

}  // namespace meridian::logsinks
