#include "client_run.h"

#include <chrono>
#include <memory>

#include "assets/client_assets.h"
#include "autoplay.h"
#include "client_console.h"
#include "client_driver.h"
#include "client_zones.h"
#include "core/client_logic.h"
#include "core/text.h"
#include "net/client_socket_thread.h"
#include "net/network_interface.h"
#include "platform/application.h"
#include "platform/clock.h"
#include "core/settings.h"
#include "platform/credential_store.h"
#include "platform/device_settings.h"
#include "platform/engine.h"
#include "platform/scene_manager.h"
#include "traffic_recorder.h"

namespace meridian::app {
namespace {

using Worker = NetworkInterface::ClientSocketThread;

// The server's goodbye may still wait in the receive queue behind other messages
// when the connection ends and the frame loop quits: it still counts as a logout.
bool logoutWaiting() {
  for (const Worker::ReceivedMessage& message : Worker::RecieveQueue.CopyToArray()) {
    std::string_view keyword = text::keyword(message.text);
    if (keyword == "LOGOUT" || keyword == "No!") return true;
  }
  return false;
}

// States the worker does not leave by itself: the settings must change first.
bool connectionGivenUp() {
  Worker::ConnectionState state = Worker::connectionState;
  return state == Worker::ConnectionState::CertificateRefused || state == Worker::ConnectionState::StartFailed;
}

}  // namespace

int runClient(const ClientOptions& options, const volatile std::sig_atomic_t& stopSignal, std::ostream& output,
              std::ostream& errors, const ClientViewFactory& makeView) {
  Engine::reset(std::make_shared<SystemClock>());
  Log::setLevel(options.logLevel);
  std::unique_ptr<ClientConsole> console;
  std::unique_ptr<TrafficRecorder> recorder;
  try {
    console = std::make_unique<ClientConsole>(options, processEnvironment);
    if (!options.recordFile.empty()) recorder = std::make_unique<TrafficRecorder>(options.recordFile);
  } catch (const std::runtime_error& e) {
    errors << "meridian-client: " << e.what() << "\n";
    Engine::reset();
    return 2;
  }
  // Until the engine's last reset, which stops the worker first.
  Worker::setTrafficObserver(recorder.get());
  applyClientSettings(options);
  try {
    DeviceServices::install(makeDeviceServices(Settings::current().gps, Settings::current().compass));
  } catch (const std::exception& e) {
    errors << "meridian-client: " << e.what() << "\n";
    Engine::reset();
    return 2;
  }
  CredentialStore::install(std::make_unique<SecretServiceCredentialStore>());
  assets::registerClientAssets();
  SceneManager::loadScene(assets::kMainMenu);

  ClientDriver driver({options.user, options.password, options.createAccountEmail, options.character},
                      console->notices());
  std::optional<Autoplayer> autoplayer;
  if (options.autoplay) autoplayer.emplace();
  ZoneSettingsApplier zones(options.zoneSettings);
  std::unique_ptr<ClientView> view;
  try {
    if (makeView) view = makeView(options);
  } catch (const std::exception& e) {
    errors << "meridian-client: " << e.what() << "\n";
    Engine::reset();
    return 2;
  }
  std::int64_t framesRun = 0;
  bool gaveUp = false;
  const auto started = std::chrono::steady_clock::now();
  Engine::runRealTime([&] {
    console->watch();
    if (view && !view->beforeFrame(framesRun)) return false;
    if (stopSignal != 0) return false;
    if (connectionGivenUp() || driver.gaveUp()) {
      gaveUp = true;
      return false;
    }
    if (options.frames && framesRun >= *options.frames) return false;
    if (options.durationSeconds &&
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() >= *options.durationSeconds) {
      return false;
    }
    // The client asks for its own rate at start-up; the command line has the last word.
    Application::setTargetFrameRate(options.fps);
    driver.act();
    if (autoplayer) autoplayer->act();
    zones.act();
    ++framesRun;
    return true;
  });
  console->finish();
  view.reset();

  int status = 0;
  std::string reason;
  if (stopSignal != 0) {
    status = 128 + stopSignal;
  } else if (gaveUp) {
    status = 1;
    reason = driver.gaveUp() ? driver.giveUpReason() : Worker::statusText();
  } else if (Application::isQuitRequested() && !ClientLogic::logoutReceived && NetworkInterface::isToast &&
             !logoutWaiting()) {
    status = 1;
    reason = "the connection to the server was closed";
  }
  // Destroying the scene ends the network through the facade and waits for its
  // thread; the summary counts its last messages, and the reason comes after its log
  // lines, as the last line.
  Engine::reset();
  output << console->summary().text() << std::flush;
  if (!reason.empty()) errors << "meridian-client: " << reason << "\n";
  return status;
}

}  // namespace meridian::app
