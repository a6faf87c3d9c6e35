#pragma once
// The one line that tells how the game goes: scene, connection, the player's points,
// level and experience, who is around, the target, the traffic and the frame rate.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace meridian::app {

struct StatusLine {
  struct Points {
    float HP = 0, MAXHP = 0, MP = 0, MAXMP = 0, SP = 0, MAXSP = 0;
    std::int32_t level = 0, XP = 0, nextLevelXP = 0;
  };
  struct Target {
    std::string name;
    float HP = 0, MAXHP = 0;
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

  // The client's records as they are now (main thread, reading only), with the given
  // rates.
  static StatusLine read(double messagesInPerSecond, double messagesOutPerSecond, double framesPerSecond);

  // "encounter | Connected | HP 80/100 MP 20/20 SP 45/50 | Lv 2 XP 150/400 | 12 monsters
  // 1 player | target Rat HP 3/10 | in 14/s out 2/s | 15 fps", names shown printable.
  std::string text() const;
  // For a terminal `width` columns wide: back to the start of the line, the text cut
  // to width - 1 columns (writing the last column makes some terminals wrap), and the
  // rest of the old line erased. Never a line feed.
  std::string terminalForm(std::size_t width) const;
  // For a pipe or a file: "status: " and the text, as a line of its own.
  std::string plainForm() const;
};

}  // namespace meridian::app
