#include "server/protocol/commands.h"

#include <vector>

#include "wire/message_forms.h"
#include "wire/text.h"

namespace meridian::server::protocol {
namespace {

// Runs of blanks count as one separator, so " 5  1 0" gives "5", "1" and "0". A line feed does not
// separate and stays inside its value. The views last only as long as the text behind them.
std::vector<std::string_view> blankSeparated(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && s[i] == ' ') ++i;
    std::size_t j = i;
    while (j < s.size() && s[j] != ' ') ++j;
    // Nothing is left to take when the skipped blanks were trailing ones.
    if (j > i) out.push_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

// The keyword and then the values, so that value n of the form is v[n].
std::vector<std::string_view> values(std::string_view keyword, std::string_view rest, std::size_t count) {
  auto v = blankSeparated(rest);
  if (v.size() != count) {
    throw CommandError(std::string(keyword) + " takes " + std::to_string(count) + " values, not " +
                       std::to_string(v.size()));
  }
  v.insert(v.begin(), keyword);
  return v;
}

// Wraps the text parsers so that a bad value is a CommandError naming the command.
template <class F>
auto field(std::string_view keyword, F&& parse) {
  // Only ParseError is translated; other exceptions pass through unchanged.
  try {
    return parse();
  } catch (const text::ParseError& e) {
    throw CommandError(std::string(keyword) + ": " + e.what());
  }
}

}  // namespace

// "PONG PING" gives "PONG". A text that starts with a blank gives an empty keyword, which
// parseCommand then returns as Unknown.
std::string_view commandKeyword(std::string_view text) {
  std::size_t end = text.find_first_of(" \n");
  return end == std::string_view::npos ? text : text.substr(0, end);
}

Command parseCommand(std::string_view text) {
  namespace keyword = wire::keyword;
  const std::string_view kw = commandKeyword(text);
  std::string_view rest = text.substr(kw.size());

  if (kw == keyword::kLogin) {
    if (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    // The digest is the last value; a name with blanks in it stays whole (and is refused later).
    std::size_t last = rest.rfind(' ');
    if (rest.empty() || last == std::string_view::npos || last == 0 || last + 1 == rest.size()) {
      throw CommandError("LOGIN takes a user name and a digest");
    }
    return Login{std::string(rest.substr(0, last)), std::string(rest.substr(last + 1))};
  }
  if (kw == keyword::kAccountCreation) {
    namespace value = wire::accountcreation;
    auto v = values(kw, rest, value::kValues);
    return AccountCreation{std::string(v[value::username]), std::string(v[value::digest]),
                           std::string(v[value::email])};
  }
  if (kw == keyword::kCharSelect || kw == keyword::kCharCreateNew) {
    // Keyword, at most one blank, at most one line feed, then the name as it was typed.
    if (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    if (!rest.empty() && rest.front() == '\n') rest.remove_prefix(1);
    if (kw == keyword::kCharSelect) return CharacterSelect{std::string(rest)};
    return CharacterCreate{std::string(rest)};
  }
  if (kw == keyword::kPlayerTargetSelect) {
    namespace value = wire::playertargetselect;
    auto v = values(kw, rest, value::kValues);
    return field(kw, [&] {
      return TargetSelect{text::parseInt64(v[value::UID]), text::parseBool(v[value::isPlayer]),
                          text::parseBool(v[value::isMonster])};
    });
  }
  if (kw == keyword::kLocation) {
    namespace value = wire::location;
    auto v = values(kw, rest, value::kValues);
    return field(kw, [&] {
      Location l;
      l.latitude = text::parseDouble(v[value::latitude]);
      l.longitude = text::parseDouble(v[value::longitude]);
      l.altitude = text::parseDouble(v[value::altitude]);
      l.heading = text::parseDouble(v[value::heading]);
      l.frameRate = text::parseDouble(v[value::frameRate]);
      l.messagesPerFrame = text::parseDouble(v[value::avgMessagesHandledPerFrame]);
      l.averageFrameRate = text::parseDouble(v[value::avgFrameDelta]);
      l.averageMonsters = text::parseDouble(v[value::avgLocalMonsters]);
      l.colorInt = text::parseInt32(v[value::colorInt]);
      l.originReset = text::parseBool(v[value::originReset]);
      return l;
    });
  }
  if (kw == keyword::kPlayerDoAttack) {
    namespace value = wire::playerdoattack;
    auto v = values(kw, rest, value::kValues);
    return field(kw, [&] {
      return Attack{text::parseInt64(v[value::UID]), text::parseBool(v[value::firstAbility]),
                    text::parseInt32(v[value::ability]), text::parseBool(v[value::isPlayer]),
                    text::parseBool(v[value::isMonster])};
    });
  }
  if (kw == keyword::kLevelMePlease) {
    namespace value = wire::levelmeplease;
    auto v = values(kw, rest, value::kValues);
    return field(kw, [&] {
      return LevelUp{text::parseInt32(v[value::strength]), text::parseInt32(v[value::agility]),
                     text::parseInt32(v[value::mind]), text::parseInt32(v[value::vitality])};
    });
  }
  if (kw == keyword::kPong) return Pong{};
  if (kw == keyword::kDebug) {
    if (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    return Debug{std::string(rest)};
  }
  return Unknown{std::string(kw)};
}

}  // namespace meridian::server::protocol
