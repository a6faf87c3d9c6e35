#include "server/server_settings.h"

#include <cstdlib>

namespace meridian::server {

std::filesystem::path defaultDataDir() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
    return std::filesystem::path(xdg) / "meridian-server";
  if (const char* home = std::getenv("HOME"); home && *home) {
    return std::filesystem::path(home) / ".local" / "share" / "meridian-server";
  }
  return "meridian-server-data";
}

void ensureDataDir(const std::filesystem::path& dir) {
  if (std::filesystem::exists(dir)) return;
  std::filesystem::create_directories(dir);
  std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
}

}  // namespace meridian::server
