#pragma once
// The client's configuration files: TOML of the long flag names, one `key = value` a
// line. Only what the flags need is read (strings, numbers, booleans and arrays of
// them); anything else is refused with the file's name and line, so a typo never
// passes for a setting.

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace meridian::app {

struct ConfigEntry {
  std::string key;
  // The value's text as a flag would take it (a number's digits, a string's contents);
  // an array gives one value per element.
  std::vector<std::string> values;
  bool isBool = false;
  bool isArray = false;
  int line = 0;
};

// "FILE:LINE: why" (and the key where there is one).
class ConfigFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The entries of `text`, in the file's order; throws ConfigFileError naming `fileName`.
std::vector<ConfigEntry> readConfigFile(std::string_view text, const std::string& fileName);

}  // namespace meridian::app
