#include "client_run.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

#include "assets/client_assets.h"
#include "autoplay.h"
#include "client_console.h"
#include "client_driver.h"
#include "client_view.h"
#include "client_zones.h"
#include "core/client_logic.h"
#include "desk_walker.h"
#include "net/client_socket_thread.h"
#include "net/network_interface.h"
#include "platform/device/credential_store.h"
#include "platform/device/device_settings.h"
#include "platform/engine/application.h"
#include "platform/engine/clock.h"
#include "platform/engine/engine.h"
#include "platform/engine/input.h"
#include "platform/engine/scene_manager.h"
#include "reconnector.h"
#include "replay_source.h"
#include "settings/settings.h"
#include "terminal_text.h"
#include "traffic_recorder.h"
#include "typed_entry_forms.h"
#include "wire/message_forms.h"
#include "wire/text.h"

namespace meridian::app {
namespace {

using Worker = NetworkInterface::ClientSocketThread;

// How the server ended the session: its goodbye ("LOGOUT"), or its refusal of the
// connection ("No!" and the reason). Either may still wait in the receive queue behind
// other messages when the connection ends and the frame loop quits: it still counts.
struct ServerEnd {
  bool goodbye = false;
  std::optional<std::string> refusal;
};

ServerEnd howTheServerEnded() {
  ServerEnd end{ClientLogic::logoutReceived, ClientLogic::connectionRefusal};
  for (const Worker::ReceivedMessage& message : Worker::RecieveQueue.CopyToArray()) {
    const std::string_view keyword = text::keyword(message.text);
    if (keyword == wire::keyword::kLogout) end.goodbye = true;
    if (keyword == wire::keyword::kRefused && !end.refusal) end.refusal = std::string(text::afterKeyword(message.text));
  }
  return end;
}

// States the worker does not leave by itself: the settings must change first.
bool connectionGivenUp() {
  Worker::ConnectionState state = Worker::connectionState;
  return state == Worker::ConnectionState::CertificateRefused || state == Worker::ConnectionState::StartFailed;
}

// The session ended because the connection did, without a word from the server: not a
// goodbye or a refusal, nor the frames or the time used up.
bool connectionLost(const ServerEnd& end) {
  return Application::isQuitRequested() && NetworkInterface::isToast && !end.goodbye && !end.refusal;
}

// A refusal before the login (the server full, or the login too slow for it) is a
// connection that did not work out, tried again as a failed attempt is; one after it
// (the server's own limits) is final.
bool refusedBeforeLogin(const ServerEnd& end) {
  return end.refusal && !end.goodbye && SceneManager::activeSceneName() == assets::kMainMenu;
}

// Each session's view of the run's one protected store: the engine's reset puts in an
// in-memory store, and a store that found no Secret Service says so once a run.
class RunCredentialStore final : public CredentialStore {
 public:
  explicit RunCredentialStore(CredentialStore& store) : store_(store) {}
  bool save(const StoredCredential& credential) override { return store_.save(credential); }
  std::optional<StoredCredential> load() override { return store_.load(); }
  void remove() override { store_.remove(); }

 private:
  CredentialStore& store_;
};

// A fresh client in the same process: the engine and the client's state reset, the
// same settings, the run's record, device services and a protected store again, and
// the main menu.
void startSession(const ClientOptions& options, const std::shared_ptr<Clock>& clock, const DeviceServices& devices,
                  CredentialStore& store, TrafficRecorder* recorder, bool replaying) {
  Engine::reset(clock);
  // Until the next reset, which stops the worker first.
  Worker::setTrafficObserver(recorder);
  Worker::queuesServedElsewhere = replaying;
  applyClientSettings(options);
  DeviceServices::install(devices);
  CredentialStore::install(std::make_unique<RunCredentialStore>(store));
  assets::registerClientAssets();
  SceneManager::loadScene(assets::kMainMenu);
}

// The window's keys of a replay: + (or =) and - double and halve its speed within the
// allowed range, space pauses. What changed, in words; empty: nothing.
std::string replayKeys(double& speed, bool& paused) {
  std::string said;
  const double before = speed;
  if (Input::keyDownThisFrame("+") || Input::keyDownThisFrame("=") || Input::keyDownThisFrame("Keypad +")) {
    speed = std::min(kMostReplaySpeed, speed * 2.0);
  }
  if (Input::keyDownThisFrame("-") || Input::keyDownThisFrame("Keypad -")) {
    speed = std::max(kLeastReplaySpeed, speed / 2.0);
  }
  if (speed != before) said = "Replay speed " + text::formatDouble(speed) + "x";
  // Only a window has keys, and a view to wait in.
  if (Input::keyDownThisFrame("Space")) {
    paused = true;
    said = "Replay paused (space goes on)";
  }
  if (!said.empty()) Log::info(said);
  return said;
}

std::string replayGoesOn(double speed) {
  std::string said = "Replay goes on at speed " + text::formatDouble(speed) + "x";
  Log::info(said);
  return said;
}

}  // namespace

int runClient(const ClientOptions& options, const StopSignal& stop, std::ostream& output, std::ostream& errors,
              const ClientViewFactory& makeView) {
  // One clock for the whole run, so that the engine's time (and a simulated route's)
  // goes on across sessions.
  // A replay's clock moves by one frame's time each frame, whatever its speed, so that
  // the client's logic sees the same game at any speed and on any machine.
  std::unique_ptr<ReplaySource> replay;
  std::shared_ptr<FakeClock> replayClock;
  std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
  if (!options.replayFile.empty()) {
    try {
      replay = std::make_unique<ReplaySource>(ReplayRecord::read(options.replayFile), options.replayFromSeconds);
    } catch (const ReplayRecordError& e) {
      errors << "meridian-client: " << e.what() << "\n";
      return 2;
    }
    replayClock = std::make_shared<FakeClock>();
    clock = replayClock;
  }
  Engine::reset(clock);
  Log::setLevel(options.logLevel);
  // What the run cannot start without: the reason, and the usage status.
  const auto refuse = [&errors](const std::exception& e) {
    errors << "meridian-client: " << e.what() << "\n";
    Engine::reset();
    return 2;
  };
  std::unique_ptr<ClientConsole> console;
  std::unique_ptr<TrafficRecorder> recorder;
  try {
    console = std::make_unique<ClientConsole>(options, processEnvironment);
    if (!options.recordFile.empty()) {
      recorder = std::make_unique<TrafficRecorder>(options.recordFile, kLogFileBytes, kLogFilesKept, options.autoplay);
    }
  } catch (const std::runtime_error& e) {
    return refuse(e);
  }
  applyClientSettings(options);
  // The phone's, not a session's: a position source keeps its state (and a gpsd link)
  // across reconnections.
  DeviceServices devices;
  try {
    if (replay) {
      devices = DeviceServices::simulatedDefault();
      devices.location = replay->location();
      devices.compass = replay->compass();
    } else {
      devices = makeDeviceServices(Settings::current().gps, Settings::current().compass);
    }
  } catch (const std::exception& e) {
    return refuse(e);
  }
  if (replay) {
    for (const std::string& warning : replay->record().warnings) Log::warning("Replay: " + warning);
    Log::info("Replaying " + options.replayFile + ", " + text::formatTruncated(replay->lengthSeconds()) +
              " s made by " + text::forLog(replay->record().madeBy));
  }
  double replaySpeed = options.replaySpeed;
  bool replayPaused = false;

  QueuedCredentialStore credentials(std::make_unique<SecretServiceCredentialStore>());
  Reconnector reconnector(*console);
  std::optional<ClientDriver> driver;
  std::optional<Autoplayer> autoplayer;
  std::optional<ZoneSettingsApplier> zones;
  std::unique_ptr<ClientView> view;
  try {
    if (makeView) view = makeView(options);
  } catch (const std::exception& e) {
    return refuse(e);
  }
  if (view)
    console->setEventListener([&view](const GameEvent& event) {
      if (view) view->notice(event);
    });
  // A new account's name taken is no news to a plan that then logs in with it.
  console->setEventFilter([&driver](const GameEvent& event) {
    return event.kind == GameEvent::Kind::EntryRefused && event.text == kAccountNameTaken && driver &&
           driver->expectsATakenName();
  });
  // A person at the window walks the simulated phone, unless the autoplayer does.
  std::shared_ptr<SimulatedLocationService> walkable;
  if (view && !options.autoplay && !replay) walkable = walkablePhone(Settings::current().gps, devices);
  std::optional<DeskWalker> walker;
  bool viewClosed = false;
  std::int64_t framesRun = 0;
  std::int64_t sessionFrames = 0;
  // Typed into the main menu of a session whose connection was lost, for the next one.
  std::optional<TypedEntryForms> typed;
  bool gaveUp = false;
  const auto started = std::chrono::steady_clock::now();
  // --frames and --duration count across sessions.
  std::optional<std::chrono::steady_clock::time_point> deadline;
  if (options.durationSeconds) {
    deadline = started + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                             std::chrono::duration<double>(*options.durationSeconds));
  }
  // Until space goes down again; false when the window closes or a signal comes.
  const auto waitWhilePaused = [&] {
    if (!view) return true;
    // The frame after the pausing one: its keys were cleared when that frame ended, and
    // they gather until the next one does.
    while (stop.number() == 0) {
      if (Input::keyDownThisFrame("Space")) return true;
      std::this_thread::sleep_for(std::chrono::duration<double>(1.0 / options.fps));
      if (!view->beforeFrame(framesRun)) {
        viewClosed = true;
        return false;
      }
    }
    return false;
  };
  const auto frame = [&] {
    console->watch();
    if (view && !view->beforeFrame(framesRun)) {
      viewClosed = true;
      return false;
    }
    reconnector.watch();
    if (stop.number() != 0) return false;
    if (connectionGivenUp() || driver->gaveUp()) {
      gaveUp = true;
      return false;
    }
    if (options.frames && framesRun >= *options.frames) return false;
    if (deadline && std::chrono::steady_clock::now() >= *deadline) return false;
    // The client asks for its own rate at start-up; the command line has the last word.
    Application::setTargetFrameRate(options.fps);
    bool replayHolds = false;
    if (replay) {
      if (replay->ended()) return false;
      const auto tell = [&view](std::string said) {
        if (view && !said.empty()) view->notice({GameEvent::Kind::ReplayControl, std::move(said)});
      };
      if (replayPaused) {
        // No frame runs while paused, so the game stands still (a frame of no time would
        // divide by it); the window is drawn and asked until space is pressed again.
        if (!waitWhilePaused()) return false;
        replayPaused = false;
        tell(replayGoesOn(replaySpeed));
      } else {
        tell(replayKeys(replaySpeed, replayPaused));
      }
      const double step = 1.0 / options.fps;
      replay->beforeFrame(step);
      replayClock->advance(step);
      // The past of --replay-from is taken in as fast as the frames go.
      const double rate = replay->catchingUp() ? 1000.0 : options.fps * replaySpeed;
      Application::setTargetFrameRate(std::max(1, static_cast<int>(std::lround(rate))));
      replayHolds = replay->catchingUp();
      // The status line's connection part tells where the replay stands.
      console->setConnectionNote("replay " + text::formatTruncated(replay->seconds()) + " of " +
                                 text::formatTruncated(replay->lengthSeconds()) + " s at " +
                                 text::formatDouble(replaySpeed) + "x" +
                                 (replay->catchingUp() ? ", taking in the past" : ""));
    }
    // After the session's first frame, when the main menu has filled in a remembered
    // login: what the person typed wins.
    if (typed && sessionFrames > 0 && typed->restore()) typed.reset();
    ++sessionFrames;
    driver->act();
    if (autoplayer && !replayHolds) autoplayer->act();
    if (walker) walker->act();
    zones->act();
    ++framesRun;
    return true;
  };
  std::optional<Reconnector::Wait> lastWait;
  ServerEnd lastEnd;
  for (;;) {
    driver.reset();
    autoplayer.reset();
    zones.reset();
    startSession(options, clock, devices, credentials, recorder.get(), replay != nullptr);
    sessionFrames = 0;
    ClientDriver::Plan plan{options.user, options.password, options.createAccountEmail, options.character};
    // The account was made in an earlier session: log in only, so that an account gone
    // from the server is a refusal, not a new account.
    if (reconnector.loggedIn()) plan.createAccountEmail.clear();
    driver.emplace(std::move(plan), console->notices());
    if (options.autoplay) autoplayer.emplace();
    if (walkable) walker.emplace(walkable);
    zones.emplace(options.zoneSettings);
    Engine::runRealTime(frame);
    walker.reset();
    lastEnd = howTheServerEnded();
    if (replay) {
      replay->finish();
      break;
    }
    if (!options.reconnect || stop.number() != 0 || gaveUp || viewClosed ||
        !(connectionLost(lastEnd) || refusedBeforeLogin(lastEnd))) {
      break;
    }
    Reconnector::ShowWaiting show;
    if (view) show = [&view](const std::string& note) { return view->whileWaiting(note); };
    lastWait = reconnector.waitBeforeNextSession(stop, deadline, show);
    if (lastWait == Reconnector::Wait::Closed) viewClosed = true;
    if (lastWait != Reconnector::Wait::Reconnect) break;
    // After the wait: a window's forms take typing while it counts down.
    if (std::optional<TypedEntryForms> now = TypedEntryForms::capture()) typed = std::move(now);
  }
  int status = 0;
  std::string reason;
  std::optional<ReplayCheckResult> checked;
  if (replay && options.replayCheck) checked = replay->check(options.autoplay);
  if (stop.number() != 0) {
    status = 128 + stop.number();
  } else if (replay) {
    // The record's own end (a goodbye or a closed connection in it) is no failure of the replay.
    if (checked && !checked->same && !checked->expected) {
      status = 1;
      reason = "the replay differs from its record";
    }
  } else if (gaveUp) {
    status = 1;
    reason = driver->gaveUp() ? driver->giveUpReason() : Worker::statusText();
  } else if (!viewClosed && lastWait != Reconnector::Wait::TimeUp && lastEnd.refusal && !lastEnd.goodbye) {
    status = 1;
    reason = "the server refused the connection";
    if (!lastEnd.refusal->empty()) reason += ": " + TerminalText::printable(*lastEnd.refusal);
  } else if (!viewClosed && lastWait != Reconnector::Wait::TimeUp && connectionLost(lastEnd)) {
    status = 1;
    reason = "the connection to the server was closed";
  }
  // A window started from a menu has no terminal to tell the reason on: it stays, the
  // reason and what to do over its last picture, until the person closes it.
  // The server's goodbye is no failure, but a window that vanished at it would leave the
  // person guessing: it says so too.
  const bool serverSaidGoodbye = !replay && stop.number() == 0 && lastEnd.goodbye;
  if (view && !viewClosed && (!reason.empty() || serverSaidGoodbye)) {
    // A login the server refused says what to mend by itself.
    const std::string notice =
        reason.empty() ? "The server ended the game: it was stopped, or this character was logged in elsewhere.\n"
                         "Start the game again to go back in.\nClose the window or press Escape to quit."
                       : reason + "\n" +
                             (driver && driver->gaveUp()
                                  ? ""
                                  : connectionAdvice().value_or(
                                        "Start the game again to go back in (with --reconnect it does so by itself).") +
                                        "\n") +
                             "Close the window or press Escape to quit.";
    while (view->afterTheEnd(notice)) {
      if (deadline && std::chrono::steady_clock::now() >= *deadline) break;
      if (stop.waitFor(Reconnector::kShowEvery)) {
        status = 128 + stop.number();
        break;
      }
    }
  }
  console->finish();
  view.reset();

  // Destroying the scene ends the network through the facade and waits for its
  // thread; the summary counts its last messages, and the reason comes after its log
  // lines, as the last line.
  Engine::reset();
  RunSummary summary = console->summary();
  summary.reconnections = reconnector.reconnections();
  output << summary.text();
  if (replay) {
    output << "Replay: " << text::formatTruncated(replay->seconds()) << " of "
           << text::formatTruncated(replay->lengthSeconds()) << " s of the record, " << replay->fed()
           << " messages fed, " << replay->dropped() << " sent and dropped\n";
    if (checked) output << checked->text();
  }
  output << std::flush;
  if (!reason.empty()) errors << "meridian-client: " << reason << "\n";
  return status;
}

}  // namespace meridian::app
