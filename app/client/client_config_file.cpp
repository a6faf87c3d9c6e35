#include "client_config_file.h"

#include <set>

namespace meridian::app {
namespace {

bool isKeyCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// A TOML number's characters; whether the digits make a number is the flag's to say.
bool isNumberCharacter(char c) {
  return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == '_' || c == 'e' || c == 'E';
}

class ConfigReader {
 public:
  ConfigReader(std::string_view text, const std::string& fileName) : text_(text), fileName_(fileName) {}

  std::vector<ConfigEntry> entries() {
    std::vector<ConfigEntry> entries;
    std::set<std::string> seen;
    for (;;) {
      skipBlanksAndComments(true);
      if (at_ >= text_.size()) return entries;
      if (text_[at_] == '[') fail("tables ([...]) are not used: the keys are the long flag names");
      ConfigEntry entry;
      entry.line = line_;
      const std::size_t keyStart = at_;
      while (at_ < text_.size() && isKeyCharacter(text_[at_])) ++at_;
      if (at_ == keyStart) fail("expected KEY = VALUE");
      entry.key = std::string(text_.substr(keyStart, at_ - keyStart));
      key_ = entry.key;
      skipBlanks();
      if (!take('=')) fail("expected = after the key");
      skipBlanks();
      if (take('[')) {
        entry.isArray = true;
        for (;;) {
          skipBlanksAndComments(true);
          if (take(']')) break;
          bool isBool = false;
          entry.values.push_back(scalar(isBool));
          skipBlanksAndComments(true);
          if (take(']')) break;
          if (!take(',')) fail("expected , or ] in the array");
        }
      } else {
        entry.values.push_back(scalar(entry.isBool));
      }
      skipBlanksAndComments(false);
      if (at_ < text_.size() && text_[at_] != '\n') fail("unexpected text after the value");
      if (!seen.insert(entry.key).second) fail("given twice");
      key_.clear();
      entries.push_back(std::move(entry));
    }
  }

 private:
  [[noreturn]] void fail(const std::string& why) const {
    std::string where = fileName_ + ":" + std::to_string(line_) + ": ";
    if (!key_.empty()) where += key_ + ": ";
    throw ConfigFileError(where + why);
  }

  bool take(char c) {
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }

  void skipBlanks() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\r')) ++at_;
  }

  // Blanks and a comment to the line's end; with `lines`, line ends and the lines after too.
  void skipBlanksAndComments(bool lines) {
    for (;;) {
      skipBlanks();
      if (take('#')) {
        while (at_ < text_.size() && text_[at_] != '\n') ++at_;
      }
      if (!lines || !take('\n')) return;
      ++line_;
    }
  }

  std::string scalar(bool& isBool) {
    if (take('"')) return basicString();
    if (take('\'')) return literalString();
    const std::size_t start = at_;
    while (at_ < text_.size() && (isKeyCharacter(text_[at_]) || text_[at_] == '+' || text_[at_] == '.')) ++at_;
    const std::string_view word = text_.substr(start, at_ - start);
    if (word == "true" || word == "false") {
      isBool = true;
      return std::string(word);
    }
    bool number = !word.empty();
    for (char c : word) number = number && isNumberCharacter(c);
    if (!number)
      fail(word.empty() ? "expected a value" : "not a TOML value (a text needs quotes): " + std::string(word));
    std::string digits;
    for (char c : word) {
      if (c != '_') digits += c;
    }
    return digits;
  }

  std::string basicString() {
    std::string value;
    for (;;) {
      if (at_ >= text_.size() || text_[at_] == '\n') fail("the text has no closing \"");
      const char c = text_[at_++];
      if (c == '"') return value;
      if (c != '\\') {
        value += c;
        continue;
      }
      if (at_ >= text_.size()) fail("the text has no closing \"");
      switch (const char escaped = text_[at_++]) {
        case '"':
        case '\\': value += escaped; break;
        case 'n': value += '\n'; break;
        case 't': value += '\t'; break;
        default: fail(std::string("unknown escape \\") + escaped);
      }
    }
  }

  std::string literalString() {
    const std::size_t start = at_;
    while (at_ < text_.size() && text_[at_] != '\'' && text_[at_] != '\n') ++at_;
    if (!take('\'')) fail("the text has no closing '");
    return std::string(text_.substr(start, at_ - 1 - start));
  }

  std::string_view text_;
  const std::string& fileName_;
  std::size_t at_ = 0;
  int line_ = 1;
  std::string key_;
};

}  // namespace

std::vector<ConfigEntry> readConfigFile(std::string_view text, const std::string& fileName) {
  return ConfigReader(text, fileName).entries();
}

}  // namespace meridian::app
