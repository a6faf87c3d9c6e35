#include "reconnector.h"

#include <algorithm>

#include "assets/client_assets.h"
#include "net/client_socket_thread.h"
#include "platform/engine/log.h"
#include "platform/engine/scene_manager.h"
#include "wire/text.h"

namespace meridian::app {

void Reconnector::watch() {
  const std::string& scene = SceneManager::activeSceneName();
  if (scene == assets::kCharacterSelect || scene == assets::kEncounter) loggedIn_ = true;
  if (scene == assets::kEncounter) {
    losses_ = 0;
    if (reconnecting_) {
      reconnecting_ = false;
      ++reconnections_;
      console_.setConnectionNote("back in the game");
      console_.notices() << "meridian-client: back in the game\n";
      Log::info("Back in the game after reconnecting");
      noteShownUntil_ = Clock::now() + kBackInTheGameShown;
    }
  }
  // The optional keeps this to one clearing, so later frames leave the connection note alone.
  if (noteShownUntil_ && Clock::now() >= *noteShownUntil_) {
    noteShownUntil_.reset();
    console_.setConnectionNote("");
  }
}

Reconnector::Wait Reconnector::waitBeforeNextSession(const StopSignal& stop, std::optional<Clock::time_point> deadline,
                                                     const ShowWaiting& show) {
  using Worker = NetworkInterface::ClientSocketThread;
  noteShownUntil_.reset();
  const int delay = Worker::retryDelayFor(++losses_);
  const Clock::time_point until = Clock::now() + std::chrono::seconds(delay);
  // The notices are the screen's; the log keeps the run's story for later.
  Log::info("Connection to the server lost; reconnecting in " + text::formatInt(delay) + " s");
  console_.notices() << "meridian-client: connection lost, reconnecting in " << text::formatInt(delay) << " s\n";
  for (;;) {
    const Clock::time_point now = Clock::now();
    if (deadline && now >= *deadline) return Wait::TimeUp;
    if (now >= until) break;
    const auto left = std::chrono::ceil<std::chrono::seconds>(until - now);
    const std::string note = "connection lost, reconnecting in " + text::formatInt(left.count()) + " s";
    console_.setConnectionNote(note);
    console_.idle();
    // A window keeps answering, so that it can be closed, and says why nothing moves.
    if (show && !show(note)) return Wait::Closed;
    Clock::time_point next = std::min(until, now + (show ? kShowEvery : ClientConsole::kRefresh));
    if (deadline) next = std::min(next, *deadline);
    if (stop.waitFor(std::chrono::ceil<std::chrono::milliseconds>(next - now))) return Wait::Stopped;
  }
  console_.setConnectionNote("");
  reconnecting_ = true;
  return Wait::Reconnect;
}

}  // namespace meridian::app
