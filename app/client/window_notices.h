#pragma once
// What the window says of itself and of the game, on a clock the caller passes in
// (seconds, any origin): the second Escape that a back press with nothing open needs
// on a desktop, and the short notices of the game's events that fade away.

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include "game_event_finder.h"

namespace meridian::app {

// On a phone the back key is pressed on purpose; Escape on a desktop is pressed by
// habit, and the game quits on a back press with nothing open. So the first Escape
// with nothing open only asks, and a second within kWindow is the back press.
class EscapeConfirmation {
 public:
  static constexpr double kWindow = 2.0;
  static constexpr const char* kPrompt = "Press Escape again to leave the game";

  // An Escape at `now`; `somethingOpen`: a panel the back press closes (the inventory,
  // the level-up screen). Returns whether it goes to the game as the back press.
  bool press(double now, bool somethingOpen);
  // Whether the prompt shows at `now`.
  bool asking(double now) const { return asking_ && now - askedAt_ < kWindow; }

 private:
  bool asking_ = false;
  double askedAt_ = 0.0;
};

// The short texts shown over the game, newest last: each stays kShown seconds, the
// last kFade of them fading out; beyond kMost at once the oldest goes early.
class WindowNotices {
 public:
  static constexpr double kShown = 4.0;
  static constexpr double kFade = 1.0;
  static constexpr std::size_t kMost = 4;

  struct Shown {
    std::string text;
    // 1 until it starts to fade, then down to 0.
    float opacity = 1.0f;
    bool operator==(const Shown&) const = default;
  };

  void add(std::string text, double now);
  // What shows at `now`, oldest first; the notices gone by then are dropped.
  std::vector<Shown> at(double now);

 private:
  struct Notice {
    std::string text;
    double added;
  };
  std::deque<Notice> notices_;
};

// Whether the window tells of the event: what happens to the player in the game, not
// the scene's name or the log's problems (those stay on the terminal and in the log).
bool shownInWindow(const GameEvent& event);

}  // namespace meridian::app
