#pragma once
// --reconnect: a phone loses its network in every tunnel and lift. The client's logic
// still quits its session when the connection ends; the run then waits, with the
// back-off of the network worker's own attempts, and starts a fresh session that logs
// in again and goes back into the game. This keeps the count and says so on the
// status line.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "client_console.h"
#include "stop_signal.h"

namespace meridian::app {

class Reconnector {
 public:
  using Clock = std::chrono::steady_clock;
  // How long "back in the game" stays on the status line.
  static constexpr std::chrono::seconds kBackInTheGameShown{5};

  enum class Wait { Reconnect, Stopped, TimeUp, Closed };
  // Shown every kShowEvery of a wait with its notice; false: the person closed the view.
  using ShowWaiting = std::function<bool(const std::string& notice)>;
  static constexpr std::chrono::milliseconds kShowEvery{100};

  explicit Reconnector(ClientConsole& console) : console_(console) {}

  // Once a frame, in every session: notices the way into the game.
  void watch();
  // After a session whose connection was lost: waits the back-off for the losses since
  // the game was last reached, showing the time left (on the console, and through
  // `show` when there is a view), until a signal comes, the view is closed or the
  // deadline passes.
  Wait waitBeforeNextSession(const StopSignal& stop, std::optional<Clock::time_point> deadline,
                             const ShowWaiting& show = {});

  // A login was taken in some session (the server answered it with the characters or
  // the game), so the account exists.
  bool loggedIn() const { return loggedIn_; }
  std::uint64_t reconnections() const { return reconnections_; }

 private:
  ClientConsole& console_;
  bool loggedIn_ = false;
  // This session started after a lost connection and has not reached the game yet.
  bool reconnecting_ = false;
  // Sessions lost since the game was last reached.
  int losses_ = 0;
  std::uint64_t reconnections_ = 0;
  std::optional<Clock::time_point> noteShownUntil_;
};

}  // namespace meridian::app
