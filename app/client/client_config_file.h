#pragma once
// The client's configuration files: TOML (read by toml++) of the long flag names at the
// top level. Only what the flags take is used (strings, numbers, booleans and arrays of
// them); tables, dates and times, nested arrays and whatever is not TOML are refused
// with the file's name and line, so a typo never passes for a setting.

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace meridian::app {

struct ConfigEntry {
  std::string key;
  // The value's text as a flag would take it (an integer's decimal digits, a float as
  // wire/text.h formats it, a string's contents); an array gives one value per element.
  std::vector<std::string> values;
  bool isBool = false;
  bool isArray = false;
  int line = 0;
};

// "FILE:LINE: KEY: why", or "FILE:LINE: why" with toml++'s description of text that
// is not TOML.
class ConfigFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The entries of `text` in the file's order, each with its key's line; throws
// ConfigFileError naming `fileName`.
std::vector<ConfigEntry> readConfigFile(std::string_view text, const std::string& fileName);

}  // namespace meridian::app
