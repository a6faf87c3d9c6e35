#pragma once
// Fixture: the development server as shipped, on a free loopback port with quick
// password hashing and its data in a temporary folder, for the client executable
// to play against.

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "server/net/game_server.h"
#include "support/quick_server_settings.h"
#include "support/temp_dir.h"

namespace meridian::testing {

class DevelopmentServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gameServer = std::make_unique<server::GameServer>(server::testing::quickServerSettings(dir.path() / "server", 7));
    gameServer->start();
  }
  void TearDown() override {
    if (gameServer) gameServer->stop();
  }

  // The flags that point the client at the server as `user`, then `more`.
  std::vector<std::string> clientArguments(const std::string& user, std::initializer_list<std::string> more) {
    std::vector<std::string> args{"--port",     std::to_string(gameServer->endpoint().port()),
                                  "--ca",       gameServer->caFile().string(),
                                  "--data-dir", (dir / "client" / "Data").string(),
                                  "--fps",      "30",
                                  "--duration", "60",
                                  "--user",     user};
    args.insert(args.end(), more);
    return args;
  }

  TempDir dir;
  std::unique_ptr<server::GameServer> gameServer;
};

}  // namespace meridian::testing
