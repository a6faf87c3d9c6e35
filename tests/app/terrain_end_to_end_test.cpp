// Terrain against the development server (end_to_end_test.h): the player's first
// report brings the chunk under it and its neighbours over TLS, binary heights and
// all; the client builds the one underfoot where the server's height function has
// the ground, and the player's marker stands on it.

#include <gtest/gtest.h>

#include <filesystem>
#include <glm/geometric.hpp>

#include "app/end_to_end_test.h"
#include "assets/encounter_screen_assets.h"
#include "core/client_logic.h"
#include "location/location_tracking.h"
#include "platform/backends/simulated_location_service.h"
#include "platform/device/compass.h"
#include "platform/device/device_services.h"
#include "platform/device/motion_sensors.h"
#include "platform/engine/game_object.h"
#include "platform/terrain/terrain.h"
#include "server/world/terrain.h"
#include "support/temp_dir.h"
#include "terrain/terrain_handler.h"
#include "world/character_instance.h"

namespace meridian {
namespace {

// A few dozen metres inside a chunk's south-west corner, where the resampled grid
// (129 samples spread over 1146 m from 151 over 1100 m) lies closest to the server's.
constexpr double kLatitude = 47.3703;
constexpr double kLongitude = 8.5403;

class TerrainEndToEnd : public testing::EndToEndTest {
 protected:
  void SetUp() override {
    EndToEndTest::SetUp();
    DeviceServices::install({std::make_shared<SimulatedLocationService>(GeoPoint{kLatitude, kLongitude, 0.0}),
                             std::make_shared<FixedCompass>(0.0f), std::make_shared<SimulatedMotionSensors>()});
  }

  // The chunk under the player: the key of 47.37, 8.54.
  static const TerrainHandler::terrainChunkLocData* chunkUnderfoot() {
    for (const auto& record : TerrainHandler::storedTerrainChunks) {
      if (record.lat == 47 && record.lon == 8 && record.latoff == 37 && record.lonoff == 54) return &record;
    }
    return nullptr;
  }
  static Terrain* builtTerrain() {
    const TerrainHandler::terrainChunkLocData* record = chunkUnderfoot();
    return record && record->terrainPrefab ? record->terrainPrefab->getComponentInChildren<Terrain>() : nullptr;
  }
};

TEST_F(TerrainEndToEnd, TheChunksAroundThePlayerArriveWithTheirHeightsAndThePlayerStandsOnTheGround) {
  ASSERT_TRUE(framesUntil([] {
    auto self = ClientLogic::getLocalPlayerReference();
    // The chunk underfoot and its eight neighbours.
    return TerrainHandler::storedTerrainChunks.size() == 9 && self && self->attachedObject;
  })) << notices.str();
  ASSERT_NE(builtTerrain(), nullptr);
  const Terrain& terrain = *builtTerrain();

  // The terrain holds the server's own samples of the chunk, resampled.
  const server::terrain::ChunkKey chunk = server::terrain::chunkAt({kLatitude, kLongitude});
  const std::vector<std::int16_t> sent = server::terrain::chunkHeights(chunk);
  HeightGrid grid(151);
  for (int c = 0; c < 151; ++c) {
    for (int r = 0; r < 151; ++r) grid(r, c) = sent[static_cast<std::size_t>(c) * 151 + static_cast<std::size_t>(r)];
  }
  const HeightGrid resampled = TerrainHandler::blerp(grid, 151, 129);
  for (int r = 0; r < 129; ++r) {
    for (int c = 0; c < 129; ++c) {
      ASSERT_EQ(terrain.terrainData->heightAt(r, c), static_cast<float>(resampled(r, c)) / 7000.0f) << r << ", " << c;
    }
  }

  // The ground under the player is where the server's height function has it, to
  // within the samples' units of 20000 / 7000 m: half a unit rounded by the server,
  // one truncated by the resampling.
  std::shared_ptr<PlayerInstance> self = ClientLogic::getLocalPlayerReference();
  const double serverMetres = server::terrain::heightMetres({kLatitude, kLongitude});
  EXPECT_NEAR(self->position.y, serverMetres, 0.01) << "the server's report";
  const glm::vec3 here = self->attachedObject->transform().position();
  EXPECT_LT(glm::length(glm::vec2(here.x, here.z)), 5.0f) << "the player stands at the origin";
  EXPECT_NEAR(terrain.sampleHeight(here), serverMetres, 1.5 * 20000.0 / 7000.0);

  // The marker stands on the terrain, to within the one walking step by which the
  // smoother sways about its target.
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(framesUntil([] { return true; }));
    const glm::vec3 at = self->attachedObject->transform().position();
    EXPECT_NEAR(at.y, terrain.sampleHeight(at), kFrame * 1.0 + 1e-3) << "frame " << i;
  }

  // The last chunk's files: the block in the working directory, its header in the
  // documents folder.
  EXPECT_EQ(std::filesystem::file_size(dir / "LastTerrain.dat"), 45602u);
  const std::string meta = testing::TempDir::read(dir / "client" / "LastTerrainMeta.dat");
  const server::terrain::ChunkKey last = server::terrain::chunksAround(chunk).back();
  EXPECT_TRUE(meta.starts_with("1\n" + std::to_string(server::terrain::chunkId(last)) + "\n47.38")) << meta;
}

}  // namespace
}  // namespace meridian
