// Small text files of the client in the per-user documents folder.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "core/client_logic.h"
#include "platform/engine/application.h"
#include "platform/engine/log.h"
#include "settings/settings.h"

namespace meridian {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The text up to, not including, its last "/".
std::string beforeLastSlash(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) throw std::runtime_error("the data folder \"" + path + "\" has no parent folder");
  return path.substr(0, slash);
}

// On a desktop the application data folder is a setting; by default it follows
// the XDG rules, so that the documents folder is ~/.local/share/meridian.
std::string desktopDataFolder() {
  std::string folder = Settings::current().dataFolder;
  if (folder.empty()) folder = Application::dataPath();
  if (folder.empty()) {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    if (xdg && *xdg == '/') {
      folder = std::string(xdg) + "/meridian/Data";
    } else if (home && *home) {
      folder = std::string(home) + "/.local/share/meridian/Data";
    } else {
      throw std::runtime_error("no data folder: set one, or HOME or XDG_DATA_HOME");
    }
  }
  folder = fs::absolute(folder).lexically_normal().string();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::string documentsFolder() {
  switch (Application::platform()) {
    case PlatformKind::IPhonePlayer: {
      std::string data = Application::dataPath();
      // The data folder ends in "/Data" inside the application bundle.
      data = data.substr(0, data.size() >= 5 ? data.size() - 5 : 0);
      return beforeLastSlash(data) + "/Documents";
    }
    case PlatformKind::Android: return beforeLastSlash(Application::persistentDataPath());
    case PlatformKind::Other: break;
  }
  std::string folder = beforeLastSlash(desktopDataFolder());
  Log::info("Login file location: " + folder);
  return folder;
}

[[noreturn]] void fail(const std::string& what, const std::string& path) {
  throw std::system_error(errno, std::generic_category(), what + " " + path);
}

void writeAll(int fd, const std::string& bytes, const std::string& path) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail("cannot write", path);
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

std::string ClientLogic::pathForDocumentsFile(const std::string& filename) {
  return documentsFolder() + "/" + filename;
}

// A temporary file in the same folder is written, flushed to disk and renamed over
// the old one, so that a crash leaves either the old file or the new one.
void ClientLogic::writeStringToFile(const std::string& str, const std::string& filename) {
  const fs::path path = pathForDocumentsFile(filename);
  fs::create_directories(path.parent_path());
  std::string temporary = path.string() + ".XXXXXX";
  int fd = ::mkstemp(temporary.data());
  if (fd < 0) fail("cannot create a file next to", path.string());
  try {
    writeAll(fd, str + "\n", temporary);
    if (::fsync(fd) != 0) fail("cannot flush", temporary);
    if (::close(fd) != 0) {
      fd = -1;
      fail("cannot close", temporary);
    }
    fd = -1;
    if (::rename(temporary.c_str(), path.c_str()) != 0) fail("cannot replace", path.string());
  } catch (...) {
    if (fd >= 0) ::close(fd);
    ::unlink(temporary.c_str());
    throw;
  }
  // The rename itself is durable once the folder is flushed.
  int dir = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

std::optional<std::string> ClientLogic::readStringFromFile(const std::string& filename) {
  const std::string path = pathForDocumentsFile(filename);
  if (!fs::exists(path)) {
    Log::info("file not found at " + path);
    return std::nullopt;
  }
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail("cannot open", path);
  std::string content;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int error = errno;
      ::close(fd);
      errno = error;
      fail("cannot read", path);
    }
    if (n == 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (std::string_view(content).starts_with(kByteOrderMark)) content.erase(0, kByteOrderMark.size());
  return content;
}

}  // namespace meridian
