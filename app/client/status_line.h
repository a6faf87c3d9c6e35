#pragma once
// The one line that tells how the game goes: scene, connection, the player's points,
// level and experience, who is around, the target, the traffic and the frame rate.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace meridian::app {

struct StatusLine {
  struct Points {
    float HP = 0, MAXHP = 0, MP = 0, MAXMP = 0, SP = 0, MAXSP = 0;
    std::int32_t level = 0, XP = 0, nextLevelXP = 0;
    bool operator==(const Points&) const = default;
  };
  struct Target {
    std::string name;
    float HP = 0, MAXHP = 0;
    bool operator==(const Target&) const = default;
  };

  std::string scene;
  std::string connection;
  // Why no position is reported yet ("waiting for a position fix"); empty once there is one.
  std::string location;
  // None until the server has described the player's own character.
  std::optional<Points> player;
  std::size_t monsters = 0;
  // Other players than the player's own character.
  std::size_t players = 0;
  std::optional<Target> target;
  double messagesInPerSecond = 0;
  double messagesOutPerSecond = 0;
  double framesPerSecond = 0;
  bool operator==(const StatusLine&) const = default;

  // The client's records as they are now (main thread, reading only), with the given
  // rates.
  static StatusLine read(double messagesInPerSecond, double messagesOutPerSecond, double framesPerSecond);

  // Terminals this wide are assumed where none says its width.
  static constexpr std::size_t kDefaultWidth = 80;

  // "in the world | Connected | HP 80/100 MP 20/20 SP 45/50 | Lv 2 XP 150/400 | 12
  // monsters 1 player | target Rat HP 3/10 | in 14/s out 2/s | 15 fps": the fields, names
  // shown printable and points never below 0.
  std::vector<std::string> fields() const;
  // The fields joined by " | ".
  std::string text() const;
  // The text cut to at most `columns` columns after the last field that fits whole; a
  // first field too wide alone is cut inside.
  std::string fitted(std::size_t columns) const;
  // For a terminal `width` columns wide: back to the start of the line, the text fitted
  // to width - 1 columns (writing the last column makes some terminals wrap), and the
  // rest of the old line erased. Never a line feed.
  std::string terminalForm(std::size_t width) const;
  // For a pipe or a file: "status: " and the text, as a line of its own.
  std::string plainForm() const;

  // A scene as a player reads it: "main menu", "character selection", "in the world";
  // another scene by its name, none yet "starting".
  static std::string sceneText(const std::string& scene);
  // The terminal's width: the columns the terminal says (0: it says none), else the
  // COLUMNS variable when it holds a width, else kDefaultWidth.
  static std::size_t terminalWidth(std::size_t terminalColumns, const std::optional<std::string>& columnsVariable);
};

}  // namespace meridian::app
