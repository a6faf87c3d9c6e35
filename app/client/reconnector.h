#pragma once
// --reconnect: a phone loses its network in every tunnel and lift. The client's logic
// still quits its session when the connection ends; the run then waits, with the
// back-off of the network worker's own attempts, and starts a fresh session that logs
// in again and goes back into the game. This keeps the count and says so on the
// status line.

#include <chrono>
#include <cstdint>
#include <optional>

#include "client_console.h"
#include "stop_signal.h"

namespace meridian::app {

class Reconnector {
 public:
  using Clock = std::chrono::steady_clock;
  // How long "back in the game" stays on the status line.
  static constexpr std::chrono::seconds kBackInTheGameShown{5};

  enum class Wait { Reconnect, Stopped, TimeUp };

  explicit Reconnector(ClientConsole& console) : console_(console) {}

  // Once a frame, in every session: notices the way into the game.
  void watch();
  // After a session whose connection was lost: waits the back-off for the losses since
  // the game was last reached, showing the time left, until a signal comes or the
  // deadline passes.
  Wait waitBeforeNextSession(const StopSignal& stop, std::optional<Clock::time_point> deadline);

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
