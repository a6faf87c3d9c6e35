#include "client_run.h"

#include <chrono>
#include <memory>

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
#include "platform/engine/scene_manager.h"
#include "reconnector.h"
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
void startSession(const ClientOptions& options, const std::shared_ptr<SystemClock>& clock,
                  const DeviceServices& devices, CredentialStore& store, TrafficRecorder* recorder) {
  Engine::reset(clock);
  // Until the next reset, which stops the worker first.
  Worker::setTrafficObserver(recorder);
  applyClientSettings(options);
  DeviceServices::install(devices);
  CredentialStore::install(std::make_unique<RunCredentialStore>(store));
  assets::registerClientAssets();
  SceneManager::loadScene(assets::kMainMenu);
}

}  // namespace

int runClient(const ClientOptions& options, const StopSignal& stop, std::ostream& output, std::ostream& errors,
              const ClientViewFactory& makeView) {
  // One clock for the whole run, so that the engine's time (and a simulated route's)
  // goes on across sessions.
  const auto clock = std::make_shared<SystemClock>();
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
    if (!options.recordFile.empty()) recorder = std::make_unique<TrafficRecorder>(options.recordFile);
  } catch (const std::runtime_error& e) {
    return refuse(e);
  }
  applyClientSettings(options);
  // The phone's, not a session's: a position source keeps its state (and a gpsd link)
  // across reconnections.
  DeviceServices devices;
  try {
    devices = makeDeviceServices(Settings::current().gps, Settings::current().compass);
  } catch (const std::exception& e) {
    return refuse(e);
  }

  SecretServiceCredentialStore credentials;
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
  // A person at the window walks the simulated phone, unless the autoplayer does.
  std::shared_ptr<SimulatedLocationService> walkable;
  if (view && !options.autoplay) walkable = walkablePhone(Settings::current().gps, devices);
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
    // After the session's first frame, when the main menu has filled in a remembered
    // login: what the person typed wins.
    if (typed && sessionFrames > 0 && typed->restore()) typed.reset();
    ++sessionFrames;
    driver->act();
    if (autoplayer) autoplayer->act();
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
    startSession(options, clock, devices, credentials, recorder.get());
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
  if (stop.number() != 0) {
    status = 128 + stop.number();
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
  if (view && !viewClosed && !reason.empty()) {
    // A login the server refused says what to mend by itself.
    const std::string notice =
        reason + "\n" +
        (driver && driver->gaveUp()
             ? ""
             : connectionAdvice().value_or(
                   "Start the game again to go back in (with --reconnect it does so by itself).") +
                   "\n") +
        "Close the window to quit.";
    while (view->whileWaiting(notice)) {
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
  output << summary.text() << std::flush;
  if (!reason.empty()) errors << "meridian-client: " << reason << "\n";
  return status;
}

}  // namespace meridian::app
