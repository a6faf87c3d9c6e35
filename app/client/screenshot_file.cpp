#include "screenshot_file.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "wire/text.h"

namespace meridian::app {
namespace {

namespace fs = std::filesystem;

bool isFolder(const std::string& path) {
  std::error_code error;
  return !path.empty() && path.front() == '/' && fs::is_directory(path, error);
}

// XDG_PICTURES_DIR="$HOME/Pictures" or an absolute path, as xdg-user-dirs writes it.
std::string fromUserDirs(const std::string& file, const std::string& home) {
  std::ifstream in(file);
  std::string line;
  constexpr std::string_view kKey = "XDG_PICTURES_DIR=\"";
  while (std::getline(in, line)) {
    if (!line.starts_with(kKey) || line.back() != '"') continue;
    std::string value = line.substr(kKey.size(), line.size() - kKey.size() - 1);
    if (value.starts_with("$HOME")) {
      if (home.empty()) return {};
      value = home + value.substr(5);
    }
    return value;
  }
  return {};
}

// Zeros in front up to `digits`.
std::string padded(int value, std::size_t digits) {
  std::string number = text::formatInt(value);
  return number.size() < digits ? std::string(digits - number.size(), '0') + number : number;
}

}  // namespace

std::string picturesFolder(const Environment& environment) {
  const std::string home = environment("HOME").value_or("");
  if (std::optional<std::string> named = environment("XDG_PICTURES_DIR"); named && isFolder(*named)) return *named;
  std::string config = environment("XDG_CONFIG_HOME").value_or("");
  if (config.empty() || config.front() != '/') config = home.empty() ? std::string() : home + "/.config";
  if (!config.empty()) {
    if (std::string listed = fromUserDirs(config + "/user-dirs.dirs", home); isFolder(listed)) return listed;
  }
  return isFolder(home) ? home : std::string();
}

std::string screenshotFileName(const std::tm& t) {
  return "meridian-" + padded(t.tm_year + 1900, 4) + padded(t.tm_mon + 1, 2) + padded(t.tm_mday, 2) + "-" +
         padded(t.tm_hour, 2) + padded(t.tm_min, 2) + padded(t.tm_sec, 2) + ".png";
}

std::string freeScreenshotPath(const std::string& folder, const std::tm& localTime) {
  const std::string name = screenshotFileName(localTime);
  const std::string stem = (fs::path(folder) / name.substr(0, name.size() - 4)).string();
  std::string path = stem + ".png";
  std::error_code error;
  for (int n = 2; fs::exists(fs::symlink_status(path, error)); ++n) path = stem + "-" + text::formatInt(n) + ".png";
  return path;
}

}  // namespace meridian::app
