#pragma once
// The view of a run: a window that shows the game and takes a person's input, made by
// the executable (app/client/window/) and driven by the run before every frame. The
// run and its tests know only this interface, so the client's logic never links the
// window's libraries.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client_options.h"
#include "game_event_finder.h"
#include "platform/engine/color.h"

namespace meridian::app {

class ClientView {
 public:
  virtual ~ClientView() = default;
  // Before each frame, `framesRun` frames into the run: shows the state the last frame
  // left and takes the person's input for the next. Returns false once the window is
  // closed, which ends the run as a stop signal does.
  virtual bool beforeFrame(std::int64_t framesRun) = 0;
  // Between two sessions, while no frame runs: shows the last picture with `notice`
  // over it and takes only the closing of the window. Returns false once it is closed.
  virtual bool whileWaiting(const std::string& notice) {
    (void)notice;
    return true;
  }
  // After the run's end, until the window closes: as whileWaiting, but the game is over,
  // so nothing on it that looks pressable may be shown.
  virtual bool afterTheEnd(const std::string& notice) { return whileWaiting(notice); }
  // An event the console found this frame, for the view to tell too.
  virtual void notice(const GameEvent& event) { (void)event; }
};

// Opens the view for the options; throws std::runtime_error with the reason when it cannot.
using ClientViewFactory = std::function<std::unique_ptr<ClientView>(const ClientOptions&)>;

// --window opens one, --headless none; by default one opens when a display is named.
bool opensWindow(const ClientOptions& options, const Environment& environment);

// A monster's marker as the main camera shows it on a screen of the engine's size.
struct MarkerOnScreen {
  std::string name;
  // Pixels from the top left: the middle of the marker's top mark, or of its cone
  // while the top mark is hidden.
  float x = 0.0f;
  float y = 0.0f;
  // The colour of that part.
  Color color;
};

// The `most` monster markers nearest the camera whose tops are on the screen in front
// of it and inside the middle of it (at least `margin` pixels from each edge), nearest
// first.
std::vector<MarkerOnScreen> markersOnScreen(float margin, std::size_t most);

// Whether the main menu shows the account's form beside the login form (after "New
// account", until "Back").
bool accountFormBesideLogin();

// The player's current target as the window's frame tells of it.
struct TargetReport {
  std::string name;
  float hp = 0.0f;
  float maxHP = 0.0f;
  // Metres on the ground between the player's own character and the target as they
  // are shown; the server's own figure for the target comes a batch late and tells
  // the last target's distance until then.
  float distance = 0.0f;
  // Beyond the reach of every ability button on the screen.
  bool outOfReach = false;
};

// None while there is no target.
std::optional<TargetReport> currentTargetReport();

// What a person can do while the connection cannot be made (the server not running,
// its certificate refused, its address wrong); none while it can.
std::optional<std::string> connectionAdvice();

}  // namespace meridian::app
