#pragma once
// The whole client in this process against the development server over loopback TLS,
// both on clocks the test moves frame by frame, the client working in a temporary
// folder. The driver logs in (creating the account and character) like a person.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <sstream>

#include "app/client/client_driver.h"
#include "assets/client_assets.h"
#include "net/client_socket_thread.h"
#include "net/network_interface.h"
#include "platform/engine/scene_manager.h"
#include "server/net/game_server.h"
#include "settings/settings.h"
#include "support/engine_test.h"
#include "support/quick_server_settings.h"
#include "support/temp_dir.h"
#include "support/working_directory.h"

namespace meridian::testing {

class EndToEndTest : public EngineTest {
 protected:
  using Worker = NetworkInterface::ClientSocketThread;
  static constexpr double kFrame = 1.0 / 15.0;

  void SetUp() override {
    EngineTest::SetUp();
    server::ServerSettings settings = server::testing::quickServerSettings(dir.path() / "server", 11);
    settings.manualClock = true;
    gameServer = std::make_unique<server::GameServer>(settings);
    gameServer->start();

    Settings& client = Settings::current();
    client.serverPort = gameServer->endpoint().port();
    client.tlsHostName = "localhost";
    client.trustedRootsFile = gameServer->caFile().string();
    client.dataFolder = (dir / "client" / "Data").string();
    assets::registerClientAssets();
    SceneManager::loadScene(assets::kMainMenu);
  }
  void TearDown() override {
    // The client goes first, so that the server's goodbye finds nobody.
    Engine::reset();
    gameServer->stop();
    EngineTest::TearDown();
  }

  // Frames of both sides until `done`, each frame 1/15 s of both clocks; between
  // frames it waits for the client's network to deliver something, briefly.
  bool framesUntil(const std::function<bool()>& done, int maxFrames = 3000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (int i = 0; i < maxFrames && std::chrono::steady_clock::now() < deadline; ++i) {
      std::uint64_t seen = Worker::progress.generation();
      driver.act();
      step(kFrame);
      gameServer->advance(std::chrono::milliseconds(67));
      if (done()) return true;
      Worker::progress.wait(seen, std::chrono::milliseconds(5));
    }
    return false;
  }

  // The server's record of the one player in the world, or null before it is in.
  static const server::World::Player* serverPlayer(server::Game& game) {
    for (server::SessionId id = 1; id <= 8; ++id) {
      if (const auto* p = game.world().player(id)) return p;
    }
    return nullptr;
  }

  TempDir dir;
  // Files the client writes by bare name land here.
  WorkingDirectory workingDirectory{dir.path()};
  std::unique_ptr<server::GameServer> gameServer;
  std::ostringstream notices;
  app::ClientDriver driver{{"explorer", "s3cret!", "explorer@example.com", "Cartographer"}, notices};
};

}  // namespace meridian::testing
