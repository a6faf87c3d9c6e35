#pragma once
// The commands a client sends, parsed from their texts (their keywords and values are
// named in wire/message_forms.h). Most are the keyword and
// blank-separated values; the two character commands put the name after a line feed
// ("CHARSELECT\n" + name, "CHARCREATENEW \n" + name).

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

namespace meridian::server::protocol {

// A known command whose values do not read.
class CommandError : public std::runtime_error {
 public:
  explicit CommandError(const std::string& what) : std::runtime_error(what) {}
};

struct Login {
  std::string userName, digest;
};
struct AccountCreation {
  std::string userName, digest, email;
};
struct CharacterSelect {
  std::string name;
};
struct CharacterCreate {
  std::string name;
};
struct TargetSelect {
  std::int64_t uid = 0;
  bool isPlayer = false, isMonster = false;
};
struct Location {
  double latitude = 0, longitude = 0, altitude = 0, heading = 0;
  double frameRate = 0, messagesPerFrame = 0, averageFrameRate = 0, averageMonsters = 0;
  int colorInt = 1;
  bool originReset = false;  // the client moved its local frame's origin to this position
};
struct Attack {
  std::int64_t targetUid = -1;  // -1: nothing selected
  bool firstAbility = false;
  int ability = 0;
  bool targetIsPlayer = false, targetIsMonster = false;
};
struct LevelUp {
  int strength = 0, agility = 0, mind = 0, vitality = 0;
};
struct Pong {};
struct Debug {
  std::string text;
};
struct Unknown {
  std::string keyword;
};

using Command = std::variant<Login, AccountCreation, CharacterSelect, CharacterCreate, TargetSelect, Location, Attack,
                             LevelUp, Pong, Debug, Unknown>;

// The text before the first blank or line feed.
std::string_view commandKeyword(std::string_view text);

// Throws CommandError when a known keyword's values are missing or do not parse.
Command parseCommand(std::string_view text);

}  // namespace meridian::server::protocol
