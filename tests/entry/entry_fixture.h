#pragma once
// The client's own scenes on a fresh engine, with the documents folder in a
// temporary folder and an in-memory credential store.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "assets/client_assets.h"
#include "net/client_socket_thread.h"
#include "platform/backends/simulated_location_service.h"
#include "platform/device/device_services.h"
#include "platform/drawing/ui.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene_manager.h"
#include "settings/settings.h"
#include "support/engine_test.h"
#include "support/temp_dir.h"

namespace meridian::testing {

// A loopback port that refuses connections: bound, never listening, for as long as
// the object lives, so that no other program can take it meanwhile.
class RefusingPort {
 public:
  RefusingPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("cannot reserve a loopback port");
    }
    port_ = ntohs(address.sin_port);
  }
  ~RefusingPort() { ::close(fd_); }
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

class SceneTest : public EngineTest {
 protected:
  using Worker = NetworkInterface::ClientSocketThread;

  void SetUp() override {
    EngineTest::SetUp();
    Settings::current().dataFolder = (home / "Data").string();
    // The network worker starts with the main menu; here it finds nobody to talk to.
    Settings::current().serverAddress = "127.0.0.1";
    Settings::current().serverPort = refusingPort.port();
    DeviceServices services = DeviceServices::simulatedDefault();
    services.location = location;
    DeviceServices::install(services);
    assets::registerClientAssets();
  }

  // Loads the scene and runs one frame, so that its components have started.
  void enter(const char* scene) {
    SceneManager::loadScene(scene);
    step();
  }

  template <class T = InputField>
  static T& widget(const char* name) {
    ObjectRef object = GameObject::find(name);
    if (!object) throw std::runtime_error(std::string("no object ") + name);
    return *object->getComponent<T>();
  }

  // Blocks until the network worker's state meets the condition (with a generous safety net).
  template <class Condition>
  static bool waitForWorkerUntil(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      std::uint64_t seen = Worker::progress.generation();
      if (condition()) return true;
      if (std::chrono::steady_clock::now() >= deadline) return false;
      Worker::progress.wait(seen, deadline - std::chrono::steady_clock::now());
    }
  }
  static bool waitForWorker(Worker::ConnectionState state) {
    return waitForWorkerUntil([state] { return Worker::connectionState == state; });
  }
  static bool waitForWorkerStatus(const std::string& text) {
    return waitForWorkerUntil([&text] { return Worker::statusText() == text; });
  }

  // The facade's view of a finished handshake, while the worker itself waits a
  // second of the (fake) engine clock before it tries the refusing port again.
  static void pretendConnected() {
    if (!waitForWorker(Worker::ConnectionState::RetryWaiting)) throw std::runtime_error("the worker did not retry");
    NetworkInterface::connecting = false;
    NetworkInterface::connected = true;
  }

  static void receive(const std::string& text) { Worker::RecieveQueue.Enqueue(text); }
  static std::vector<std::string> sent() { return Worker::SendQueue.CopyToArray(); }

  TempDir home;
  RefusingPort refusingPort;
  // The position the main menu's location tracking reads; allowed by the user
  // unless a test says otherwise.
  std::shared_ptr<SimulatedLocationService> location =
      std::make_shared<SimulatedLocationService>(GeoPoint{47.3769, 8.5417, 0.0});
};

}  // namespace meridian::testing
