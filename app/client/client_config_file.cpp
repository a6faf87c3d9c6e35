#include "client_config_file.h"

#include <toml++/toml.h>
#include <algorithm>

#include "wire/text.h"

namespace meridian::app {
namespace {

class EntryReader {
 public:
  explicit EntryReader(const std::string& fileName) : fileName_(fileName) {}

  ConfigEntry entry(const toml::key& key, const toml::node& node) const {
    ConfigEntry entry;
    entry.key = std::string(key.str());
    entry.line = static_cast<int>(key.source().begin.line);
    if (const toml::table* table = node.as_table()) {
      fail(entry, entry.line,
           table->is_inline() ? "inline tables are not used: the keys are the long flag names"
                              : "tables are not used: the keys are the long flag names");
    }
    if (const toml::array* array = node.as_array()) {
      entry.isArray = true;
      for (const toml::node& element : *array) {
        const int line = static_cast<int>(element.source().begin.line);
        if (element.is_array()) fail(entry, line, "nested arrays are not used: an array holds one flag's values");
        // [[KEY]] as much as KEY = [{...}].
        if (element.is_table()) fail(entry, line, "arrays of tables are not used: the keys are the long flag names");
        bool isBool = false;
        entry.values.push_back(scalar(entry, line, element, isBool));
      }
    } else {
      entry.values.push_back(scalar(entry, entry.line, node, entry.isBool));
    }
    return entry;
  }

 private:
  [[noreturn]] void fail(const ConfigEntry& entry, int line, const std::string& why) const {
    std::string what = fileName_;
    what += ':';
    what += std::to_string(line);
    what += ": ";
    what += entry.key;
    what += ": ";
    what += why;
    throw ConfigFileError(what);
  }

  // The value's text as the flag reads it: an integer's decimal digits, a float in the
  // text conventions' form with a fraction kept (so an integer flag refuses 4000.0).
  std::string scalar(const ConfigEntry& entry, int line, const toml::node& node, bool& isBool) const {
    if (const auto* string = node.as_string()) return string->get();
    if (const auto* integer = node.as_integer()) return text::formatInt(integer->get());
    if (const auto* real = node.as_floating_point()) {
      std::string digits = text::formatDouble(real->get());
      if (digits.find_first_not_of("-0123456789") == std::string::npos) digits += ".0";
      return digits;
    }
    if (const auto* boolean = node.as_boolean()) {
      isBool = true;
      return boolean->get() ? "true" : "false";
    }
    fail(entry, line, "dates and times are not used: the flags take text, numbers and true or false");
  }

  const std::string& fileName_;
};

}  // namespace

std::vector<ConfigEntry> readConfigFile(std::string_view text, const std::string& fileName) {
  toml::table root;
  try {
    root = toml::parse(text, std::string_view(fileName));
  } catch (const toml::parse_error& e) {
    // toml++ quotes the file's own text, line ends and stray bytes included: escaped, so
    // that the refusal stays one line on the terminal.
    throw ConfigFileError(fileName + ":" + std::to_string(e.source().begin.line) + ": " +
                          text::forLog(e.description()));
  }
  // The table keeps its keys sorted: the file's order is where each key stands.
  std::vector<std::pair<const toml::key*, const toml::node*>> given;
  for (const auto& [key, node] : root) given.emplace_back(&key, &node);
  std::ranges::sort(given, [](const auto& a, const auto& b) {
    const toml::source_position& p = a.first->source().begin;
    const toml::source_position& q = b.first->source().begin;
    return p.line != q.line ? p.line < q.line : p.column < q.column;
  });
  const EntryReader reader(fileName);
  std::vector<ConfigEntry> entries;
  entries.reserve(given.size());
  for (const auto& [key, node] : given) entries.push_back(reader.entry(*key, *node));
  return entries;
}

}  // namespace meridian::app
