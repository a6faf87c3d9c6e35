#pragma once
// The pieces of the game scene that terrain needs, on a clean engine: the terrain
// resource and "TerrainRoot", the encounter screen with its terrain-loading line,
// the main camera and the client state holder, working in a temporary folder. The
// messages are the development server's own, so both sides are held to one form.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/asset_builders.h"
#include "assets/encounter_screen_assets.h"
#include "core/client_logic.h"
#include "location/location_tracking.h"
#include "net/network_interface.h"
#include "platform/drawing/ui.h"
#include "platform/engine/game_object.h"
#include "platform/terrain/terrain.h"
#include "screens/encounter_interface_handler.h"
#include "server/protocol/messages.h"
#include "settings/settings.h"
#include "support/engine_test.h"
#include "support/temp_dir.h"
#include "support/working_directory.h"
#include "terrain/terrain_handler.h"
#include "wire/framing.h"

namespace meridian::testing {

class TerrainTest : public EngineTest {
 protected:
  static constexpr int kSamples = 151;

  void SetUp() override {
    EngineTest::SetUp();
    Settings::current().dataFolder = (dir / "Data").string();
    assets::registerTerrainPrefabs();
    camera = assets::mainCamera();
    assets::buildEncounterScreen();
    assets::buildTerrainObjects();
    logic = &GameObject::create("ClientLogic")->addComponent<ClientLogic>();
    step();
  }

  // The server's chunk message for heights given column after column.
  static std::string chunkMessage(std::int32_t id, double lat, double lon, const std::vector<std::int16_t>& heights) {
    return server::protocol::terrainChunkData(id, lat, lon, heights);
  }
  // Column-major heights of 151 x 151 samples from f(row, column).
  template <class F>
  static std::vector<std::int16_t> samples(F f, int n = kSamples) {
    std::vector<std::int16_t> out;
    for (int c = 0; c < n; ++c) {
      for (int r = 0; r < n; ++r) out.push_back(static_cast<std::int16_t>(f(r, c)));
    }
    return out;
  }
  static HeightGrid grid(int n, int (*f)(int, int)) {
    HeightGrid g(n);
    for (int r = 0; r < n; ++r) {
      for (int c = 0; c < n; ++c) g(r, c) = static_cast<std::int16_t>(f(r, c));
    }
    return g;
  }

  // The message as the frame loop hands it over: the bytes in the facade, the text
  // as its frame decodes.
  void handle(const std::string& raw) {
    NetworkInterface::lastTerrainPacket = std::vector<std::uint8_t>(raw.begin(), raw.end());
    logic->handleTerrainChunkData(wire::utf8Text(raw));
  }

  static std::string loadingLine() { return screen().DebugTerrainLoading->text; }
  static EncounterInterfaceHandler& screen() {
    return *EncounterInterfaceHandler::getEncounterInterfaceHandlerSingleton();
  }
  // The terrain objects built, in the order of the registry.
  static std::vector<Terrain*> builtTerrains() {
    std::vector<Terrain*> out;
    for (const auto& chunk : TerrainHandler::storedTerrainChunks) {
      if (chunk.terrainPrefab) out.push_back(chunk.terrainPrefab->getComponentInChildren<Terrain>());
    }
    return out;
  }

  TempDir dir;
  WorkingDirectory workingDirectory{dir.path()};
  ObjectRef camera;
  ClientLogic* logic = nullptr;
};

}  // namespace meridian::testing
