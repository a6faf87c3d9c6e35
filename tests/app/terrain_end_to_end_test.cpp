// Terrain against the development server (end_to_end_test.h): the player's first
// report brings the chunk under it over TLS, binary heights and all; the client
// builds it where the server's height function has the ground, and the player's
// marker stands on it.

#include <gtest/gtest.h>

#include <filesystem>
#include <glm/geometric.hpp>

#include "assets/encounter_screen_assets.h"
#include "core/client_logic.h"
#include "location/location_tracking.h"
#include "platform/compass.h"
#include "platform/device_services.h"
#include "platform/game_object.h"
#include "platform/motion_sensors.h"
#include "platform/simulated_location_service.h"
#include "platform/terrain.h"
#include "server/world/terrain.h"
#include "support/temp_dir.h"
#include "terrain/terrain_handler.h"
#include "world/character_instance.h"
#include "end_to_end_test.h"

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

  static Terrain* builtTerrain() {
    if (TerrainHandler::storedTerrainChunks.empty()) return nullptr;
    const ObjectRef& chunk = TerrainHandler::storedTerrainChunks.front().terrainPrefab;
    return chunk ? chunk->getComponentInChildren<Terrain>() : nullptr;
  }
};

TEST_F(TerrainEndToEnd, TheChunkUnderThePlayerArrivesWithItsHeightsAndThePlayerStandsOnIt) {
  ASSERT_TRUE(framesUntil([] {
    auto self = ClientLogic::getLocalPlayerReference();
    return builtTerrain() && self && self->attachedObject;
  })) << notices.str();
  ASSERT_EQ(TerrainHandler::storedTerrainChunks.size(), 1u);
  const Terrain& terrain = *builtTerrain();
  const TerrainHandler::terrainChunkLocData& key = TerrainHandler::storedTerrainChunks.front();
  EXPECT_EQ(std::vector<int>({key.lat, key.lon, key.latoff, key.lonoff}), std::vector<int>({47, 8, 37, 54}));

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

  // The chunk's files: the block in the working directory, its header in the documents folder.
  EXPECT_EQ(std::filesystem::file_size(dir / "LastTerrain.dat"), 45602u);
  const std::string meta = testing::TempDir::read(dir / "client" / "LastTerrainMeta.dat");
  EXPECT_TRUE(meta.starts_with("1\n" + std::to_string(server::terrain::chunkId(chunk)) + "\n47.37")) << meta;
}

}  // namespace
}  // namespace meridian
