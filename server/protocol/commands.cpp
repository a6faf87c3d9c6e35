#include "server/protocol/commands.h"

#include <vector>

#include "wire/text.h"

namespace meridian::server::protocol {
namespace {

std::vector<std::string_view> blankSeparated(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && s[i] == ' ') ++i;
    std::size_t j = i;
    while (j < s.size() && s[j] != ' ') ++j;
    if (j > i) out.push_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

std::vector<std::string_view> values(std::string_view keyword, std::string_view rest, std::size_t count) {
  auto v = blankSeparated(rest);
  if (v.size() != count) {
    throw CommandError(std::string(keyword) + " takes " + std::to_string(count) + " values, not " +
                       std::to_string(v.size()));
  }
  return v;
}

// Wraps the text parsers so that a bad value is a CommandError naming the command.
template <class F>
auto field(std::string_view keyword, F&& parse) {
  try {
    return parse();
  } catch (const text::ParseError& e) {
    throw CommandError(std::string(keyword) + ": " + e.what());
  }
}

}  // namespace

std::string_view commandKeyword(std::string_view text) {
  std::size_t end = text.find_first_of(" \n");
  return end == std::string_view::npos ? text : text.substr(0, end);
}

Command parseCommand(std::string_view text) {
  const std::string_view kw = commandKeyword(text);
  std::string_view rest = text.substr(kw.size());

  if (kw == "LOGIN") {
    if (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    // The digest is the last value; a name with blanks in it stays whole (and is refused later).
    std::size_t last = rest.rfind(' ');
    if (rest.empty() || last == std::string_view::npos || last == 0 || last + 1 == rest.size()) {
      throw CommandError("LOGIN takes a user name and a digest");
    }
    return Login{std::string(rest.substr(0, last)), std::string(rest.substr(last + 1))};
  }
  if (kw == "ACCOUNTCREATION") {
    auto v = values(kw, rest, 3);
    return AccountCreation{std::string(v[0]), std::string(v[1]), std::string(v[2])};
  }
  if (kw == "CHARSELECT" || kw == "CHARCREATENEW") {
    // Keyword, at most one blank, at most one line feed, then the name as it was typed.
    if (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    if (!rest.empty() && rest.front() == '\n') rest.remove_prefix(1);
    if (kw == "CHARSELECT") return CharacterSelect{std::string(rest)};
    return CharacterCreate{std::string(rest)};
  }
  if (kw == "PLAYERTARGETSELECT") {
    auto v = values(kw, rest, 3);
    return field(kw, [&] { return TargetSelect{text::parseInt64(v[0]), text::parseBool(v[1]), text::parseBool(v[2])}; });
  }
  if (kw == "LOCATION") {
    auto v = values(kw, rest, 10);
    return field(kw, [&] {
      Location l;
      l.latitude = text::parseDouble(v[0]);
      l.longitude = text::parseDouble(v[1]);
      l.altitude = text::parseDouble(v[2]);
      l.heading = text::parseDouble(v[3]);
      l.frameRate = text::parseDouble(v[4]);
      l.messagesPerFrame = text::parseDouble(v[5]);
      l.averageFrameRate = text::parseDouble(v[6]);
      l.averageMonsters = text::parseDouble(v[7]);
      l.colorInt = text::parseInt32(v[8]);
      l.originReset = text::parseBool(v[9]);
      return l;
    });
  }
  if (kw == "PLAYERDOATTACK") {
    auto v = values(kw, rest, 5);
    return field(kw, [&] {
      return Attack{text::parseInt64(v[0]), text::parseBool(v[1]), text::parseInt32(v[2]), text::parseBool(v[3]),
                    text::parseBool(v[4])};
    });
  }
  if (kw == "LEVELMEPLEASE") {
    auto v = values(kw, rest, 4);
    return field(kw, [&] {
      return LevelUp{text::parseInt32(v[0]), text::parseInt32(v[1]), text::parseInt32(v[2]), text::parseInt32(v[3])};
    });
  }
  if (kw == "PONG") return Pong{};
  if (kw == "DEBUG") {
    if (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    return Debug{std::string(rest)};
  }
  return Unknown{std::string(kw)};
}

}  // namespace meridian::server::protocol
