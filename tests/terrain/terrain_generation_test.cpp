// Building terrain chunks: their keys, the resampling in single precision, the exact
// borders, placement in the local frame, the blend map, and what the chunk object
// carries once built.

#include <cmath>

#include "platform/engine/random.h"
#include "platform/engine/resources.h"
#include "platform/physics/physics.h"
#include "terrain/terrain_settings.h"
#include "terrain_fixture.h"

namespace meridian::testing {
namespace {

using Chunk = TerrainHandler::terrainChunkLocData;

class TerrainGeneration : public TerrainTest {
 protected:
  // The grid of the server's chunk, built at (lat, lon).
  void build(double lat, double lon, const HeightGrid& heights) {
    TerrainHandler().generateTerrain(lat, lon, &heights);
  }
  static HeightGrid flat(int units, int n = kSamples) {
    HeightGrid g(n);
    for (auto& v : g.values()) v = static_cast<std::int16_t>(units);
    return g;
  }
};

TEST_F(TerrainGeneration, ChunkKeysTruncateDegreesAndHundredthsTowardZero) {
  struct Case {
    double lat, lon;
    Chunk key;
  } cases[] = {
      {47.25, 8.55, {47, 8, 25, 55, {}}},
      {-33.87, 151.21, {-33, 151, -86, 21, {}}},
      // The remainder of 47.61 lies just below 0.61 in double precision.
      {47.6, -122.5, {47, -122, 60, -50, {}}},
      {47.61, -0.005, {47, 0, 60, 0, {}}},
  };
  for (const Case& c : cases) {
    Chunk key = TerrainHandler::chunkKey(c.lat, c.lon);
    EXPECT_EQ(std::vector<int>({key.lat, key.lon, key.latoff, key.lonoff}),
              std::vector<int>({c.key.lat, c.key.lon, c.key.latoff, c.key.lonoff}))
        << c.lat << ", " << c.lon;
  }

  // So 47.61 is taken as built once 47.6 is, and only the packet flag changes.
  build(47.6, 8.5, flat(100));
  ASSERT_EQ(TerrainHandler::storedTerrainChunks.size(), 1u);
  TerrainHandler::setLoadingLine("Something else");
  NetworkInterface::TerrainPacketInUse = true;
  log.clear();
  build(47.61, 8.5, flat(100));
  EXPECT_EQ(TerrainHandler::storedTerrainChunks.size(), 1u);
  EXPECT_FALSE(NetworkInterface::TerrainPacketInUse);
  EXPECT_EQ(loadingLine(), "Something else");
  EXPECT_TRUE(log.lines().empty());
  EXPECT_TRUE(TerrainHandler::terrainChunkExists(47, 8, 60, 50));
  EXPECT_FALSE(TerrainHandler::terrainChunkExists(47, 8, 61, 50));
}

TEST_F(TerrainGeneration, CommonCellsWeighTheirFourSamplesByTheDistancesThemselves) {
  // Cell (1, 1) reads rows and columns 1 and 2 of the input.
  HeightGrid in(kSamples);
  in(1, 1) = 0;
  in(2, 1) = 100;
  in(1, 2) = 200;
  in(2, 2) = 300;
  HeightGrid out = TerrainHandler::blerp(in, kSamples, 129);
  // 0 x 0 + 100 x 0.2928932 + 200 x 0.2928932 + 300 x 0.4142135, truncated.
  EXPECT_EQ(out(1, 1), 212);
  // The length of the weight vector, then the weights 00, 10, 01 and 11.
  EXPECT_TRUE(log.contains(LogLevel::Info, "0.5857864 0 0.2928932 0.2928932 0.4142135"));
  EXPECT_EQ(TerrainHandler::blerpDistance(1, 2, 4, 6), 5.0f);
}

TEST_F(TerrainGeneration, WhereTheQuotientFallsJustBelowAWholeNumberTheWeightsMove) {
  // Rows (and columns) whose x = (i / 129) / (1 / 129) lands a rounding step below i
  // take their samples one step back: with heights of 10 a row, a common row reads
  // 10 x (w10 + w11) = 7.07 above its first sample, such a row 10 x w11' = 2.93.
  const std::vector<int> below{11, 15, 22, 30, 44, 60, 88, 120};
  HeightGrid byRow = grid(kSamples, [](int r, int) { return 10 * r; });
  HeightGrid byColumn = grid(kSamples, [](int, int c) { return 10 * c; });
  HeightGrid rows = TerrainHandler::blerp(byRow, kSamples, 129);
  HeightGrid columns = TerrainHandler::blerp(byColumn, kSamples, 129);
  std::vector<int> rowsBelow, columnsBelow;
  for (int i = 1; i < 128; ++i) {
    const int rowExcess = rows(i, 64) % 10, columnExcess = columns(64, i) % 10;
    EXPECT_TRUE(rowExcess == 7 || rowExcess == 2) << "row " << i << ": " << rows(i, 64);
    EXPECT_TRUE(columnExcess == 7 || columnExcess == 2) << "column " << i << ": " << columns(64, i);
    if (rowExcess == 2) rowsBelow.push_back(i);
    if (columnExcess == 2) columnsBelow.push_back(i);
  }
  // 9, 13, 18, 26, 36, 52, 72 and 104 fall just above and are common.
  EXPECT_EQ(rowsBelow, below);
  EXPECT_EQ(columnsBelow, below);
}

TEST_F(TerrainGeneration, BordersCarryTheInputsOwnSamples) {
  HeightGrid in = grid(kSamples, [](int r, int c) { return r * kSamples + c; });
  HeightGrid out = TerrainHandler::blerp(in, kSamples, 129);
  for (int j = 0; j < 129; ++j) {
    EXPECT_EQ(out(0, j), in(0, j * kSamples / 129)) << "row 0, column " << j;
    EXPECT_EQ(out(128, j), in(150, j * kSamples / 129)) << "row 128, column " << j;
  }
  for (int i = 1; i < 128; ++i) {
    EXPECT_EQ(out(i, 0), in(i * kSamples / 129, 0)) << "row " << i << ", column 0";
    EXPECT_EQ(out(i, 128), in(i * kSamples / 129, 150)) << "row " << i << ", column 128";
  }
  // Neighbours whose grids share a border meet at the same heights there, but for
  // the corners, which the second pass takes from the southern and northern rows.
  HeightGrid east = grid(kSamples, [](int r, int c) { return r * kSamples + c + 150; });
  HeightGrid eastOut = TerrainHandler::blerp(east, kSamples, 129);
  for (int i = 1; i < 128; ++i) EXPECT_EQ(eastOut(i, 0), out(i, 128)) << i;
}

TEST_F(TerrainGeneration, ASmallerGridIsResampledFromItsOwnSize) {
  HeightGrid in = grid(51, [](int r, int c) { return 100 + r + 2 * c; });
  HeightGrid out = TerrainHandler::blerp(in, 51, 129);
  EXPECT_EQ(out(0, 0), 100);
  EXPECT_EQ(out(128, 128), in(50, 128 * 51 / 129));
  for (int i = 0; i < 129; ++i) {
    for (int j = 0; j < 129; ++j) {
      ASSERT_GE(out(i, j), 100);
      ASSERT_LE(out(i, j), 250);
    }
  }
}

TEST_F(TerrainGeneration, ChunksAreBuiltUnderTheRootAtTheirCornerAndNeighboursOverlap) {
  LocationTracking::startingLatitude = 47.25;
  LocationTracking::startingLongitude = 8.5;
  HeightGrid heights = grid(kSamples, [](int r, int c) { return 1000 + 10 * r + c; });
  build(47.25, 8.5, heights);
  // Corners a hair inside their chunk, as the server sends them: 47.26 itself reads
  // as 47.2599... and would take its southern neighbour's key.
  build(47.26 + 1e-7, 8.51 + 1e-7, flat(3500));

  ASSERT_EQ(TerrainHandler::storedTerrainChunks.size(), 2u);
  EXPECT_TRUE(log.contains(LogLevel::Info, "1"));
  EXPECT_TRUE(log.contains(LogLevel::Info, "2"));
  std::vector<Terrain*> terrains = builtTerrains();
  ASSERT_EQ(terrains.size(), 2u);
  const ObjectRef first = TerrainHandler::storedTerrainChunks[0].terrainPrefab;
  const ObjectRef second = TerrainHandler::storedTerrainChunks[1].terrainPrefab;
  EXPECT_EQ(first->transform().parent(), &GameObject::find(TerrainHandler::kTerrainRoot)->transform());
  EXPECT_EQ(first->transform().position(), glm::vec3(0.0f));
  // 0.01 degree is 1100 m; chunks are 1146 m wide, so neighbours overlap by 46 m.
  glm::vec3 apart = second->transform().position() - first->transform().position();
  EXPECT_NEAR(apart.x, 1100.0f, 0.02f);
  EXPECT_NEAR(apart.z, 1100.0f, 0.02f);
  EXPECT_EQ(apart.y, 0.0f);
  EXPECT_EQ(terrains[1]->transform().position(), second->transform().position());
  EXPECT_EQ(terrains[0]->terrainData->size(), glm::vec3(1146.0f, 20000.0f, 1146.0f));

  // The heights are the resampled grid over 7000; the highest point only grows.
  const TerrainData& data = *terrains[0]->terrainData;
  HeightGrid resampled = TerrainHandler::blerp(heights, kSamples, 129);
  float highest = 0.0f;
  for (int r = 0; r < 129; ++r) {
    for (int c = 0; c < 129; ++c) {
      ASSERT_EQ(data.heightAt(r, c), static_cast<float>(resampled(r, c)) / 7000.0f) << r << ", " << c;
      highest = std::max(highest, data.heightAt(r, c));
    }
  }
  EXPECT_EQ(TerrainHandler::terrainHighPoint, 0.5f * 10000.0f) << "the second chunk's 3500 units";
  EXPECT_LT(highest, 0.5f);
  build(40.0, 8.0, flat(70));
  EXPECT_EQ(TerrainHandler::terrainHighPoint, 5000.0f);
  // Ground probes stand on the chunk at its heights.
  EXPECT_NEAR(*Physics::groundBelow({500, 30000, 400}), terrains[0]->sampleHeight({500, 0, 400}), 0.01f);
}

TEST_F(TerrainGeneration, TheChunkCarriesItsTexturesMaterialAndSettingsAndTheLineIsHiddenAfter) {
  TerrainHandler::setLoadingLine("Terrain Loading...");
  NetworkInterface::TerrainPacketInUse = true;
  build(47.25, 8.5, flat(100));
  ASSERT_EQ(builtTerrains().size(), 1u);
  const ObjectRef chunk = TerrainHandler::storedTerrainChunks[0].terrainPrefab;
  const TerrainSettings& settings = *chunk->getComponent<TerrainSettings>();
  const Terrain& terrain = *builtTerrains()[0];
  EXPECT_TRUE(terrain.gameObject().compareTag("Terrain"));
  EXPECT_EQ(terrain.transform().parent(), &chunk->transform());
  std::vector<std::string> layers;
  for (const TerrainLayer& layer : terrain.terrainData->terrainLayers()) layers.push_back(layer.diffuseTexture);
  EXPECT_EQ(layers, (std::vector<std::string>{settings.texture1, settings.texture2, settings.texture3}));
  EXPECT_EQ(terrain.materialType, Terrain::MaterialType::Custom);
  EXPECT_EQ(terrain.materialTemplate.shader, settings.TerrainMaterial.shader);
  EXPECT_FALSE(terrain.reflectionProbes);
  EXPECT_FALSE(terrain.castShadows);
  EXPECT_EQ(terrain.basemapDistance, 512.0f);
  EXPECT_EQ(terrain.terrainData->heightmapResolution(), 129);
  EXPECT_EQ(terrain.terrainData->alphamapResolution(), 128);
  EXPECT_EQ(terrain.terrainData->baseMapResolution(), 512);
  EXPECT_EQ(terrain.terrainData->alphamapLayers(), 3);
  EXPECT_FALSE(terrain.terrainData->hasPendingChanges()) << "flushed";
  EXPECT_EQ(loadingLine(), "");
  EXPECT_FALSE(screen().DebugTerrainLoading->gameObject().activeSelf());
  EXPECT_FALSE(NetworkInterface::TerrainPacketInUse);
}

TEST_F(TerrainGeneration, TheBlendMapWeighsSteepGroundThenHeight) {
  // Low flat ground in the south-west, a cliff along row 64 (up to the full height
  // north of it), high flat ground in the north.
  Grid<float> heights(129);
  for (int r = 0; r < 129; ++r) {
    for (int c = 0; c < 129; ++c) heights(r, c) = r < 64 ? 0.0f : 0.5f;
  }
  for (float u : {0.0f, 0.2f}) {
    Random::script(std::vector<float>(128 * 128, u / 0.2f));
    AlphaMap blend = TerrainHandler::createBlendMap(heights, 128);
    const float steepLow = u;  // flat ground: an angle of 0, plus the random part
    const float s = std::pow(0.5f, 10.0f);
    struct Case {
      int row, column;
      float steep, flatHigh, flatLow;
    } cases[] = {
        {10, 10, steepLow, 0.0f, 1.0f - steepLow},
        {100, 30, steepLow, (1.0f - steepLow) * (1.0f - s), (1.0f - steepLow) * s},
        // Cell row 63 samples rows 62..64 of the heights: the step is steep.
        {63, 50, 1.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
      EXPECT_NEAR(blend(c.row, c.column, 0), c.steep, 1e-6f) << c.row << ", " << c.column << " u " << u;
      EXPECT_NEAR(blend(c.row, c.column, 1), c.flatHigh, 1e-6f) << c.row << ", " << c.column << " u " << u;
      EXPECT_NEAR(blend(c.row, c.column, 2), c.flatLow, 1e-6f) << c.row << ", " << c.column << " u " << u;
    }
  }
}

TEST_F(TerrainGeneration, WithoutAGridOrOffTheGlobeNothingIsBuilt) {
  NetworkInterface::TerrainPacketInUse = true;
  EXPECT_THROW(TerrainHandler().generateTerrain(47.25, 8.5, nullptr), std::invalid_argument);
  EXPECT_FALSE(NetworkInterface::TerrainPacketInUse);
  EXPECT_THROW(build(NAN, 8.5, flat(1)), std::invalid_argument);
  EXPECT_THROW(build(47.0, 1e10, flat(1)), std::invalid_argument);
  EXPECT_THROW(build(47.0, 8.0, HeightGrid(3, 4)), std::invalid_argument);
  EXPECT_TRUE(TerrainHandler::storedTerrainChunks.empty());
  EXPECT_TRUE(builtTerrains().empty());
}

TEST_F(TerrainGeneration, ABuildThatStopsPartwayKeepsItsRecordSoThePlaceIsNotTriedAgain) {
  GameObject::destroy(GameObject::find(TerrainHandler::kTerrainRoot));
  step();
  EXPECT_THROW(build(47.25, 8.5, flat(100)), std::runtime_error);
  ASSERT_EQ(TerrainHandler::storedTerrainChunks.size(), 1u);
  EXPECT_NO_THROW(build(47.25, 8.5, flat(100)));
  EXPECT_EQ(TerrainHandler::storedTerrainChunks.size(), 1u);
}

// --- settings and unloading ---------------------------------------------------------

TEST_F(TerrainGeneration, TheGrassPrototypeIsBuiltOnceAndShared) {
  auto& first = GameObject::create("A")->addComponent<TerrainSettings>();
  first.grassTexture = "Grass";
  std::shared_ptr<DetailPrototype> grass = first.getGrassPrototype();
  EXPECT_EQ(first.getGrassPrototype(), grass);
  EXPECT_EQ(first.grassPrototype, grass);
  auto& second = GameObject::create("B")->addComponent<TerrainSettings>();
  second.grassTexture = "Other";
  EXPECT_EQ(second.getGrassPrototype(), grass);
  EXPECT_FALSE(second.grassPrototype);
  EXPECT_EQ(grass->bendFactor, 0.5f);
  EXPECT_EQ(grass->dryColor, Color::white());
  EXPECT_EQ(grass->healthyColor, Color::white());
  EXPECT_EQ(
      std::vector<float>({grass->maxHeight, grass->minHeight, grass->maxWidth, grass->minWidth, grass->noiseSpread}),
      std::vector<float>({10, 5, 10, 10, 1}));
  EXPECT_EQ(grass->prototypeTexture, "Grass");
  EXPECT_EQ(grass->renderMode, DetailRenderMode::Grass);
  EXPECT_FALSE(grass->usePrototypeMesh);
  EXPECT_FALSE(TerrainSettings::terrainSettingsSingleton);
}

TEST_F(TerrainGeneration, ChunksFartherThan12000MetresFromTheCameraAreUnloaded) {
  build(47.25, 8.5, flat(100));
  build(47.5, 8.5, flat(100));
  ObjectRef near = TerrainHandler::storedTerrainChunks[0].terrainPrefab;
  ObjectRef far = TerrainHandler::storedTerrainChunks[1].terrainPrefab;
  ObjectRef unrecorded = Resources::instantiate(TerrainHandler::kTerrainPrefab);
  camera->transform().setPosition({0, 0, 0});
  near->transform().setPosition({12000.0f, 0, 0});
  far->transform().setPosition({0, 0, -12000.5f});
  unrecorded->transform().setPosition({0, 20000, 0});
  step();
  EXPECT_TRUE(near);
  EXPECT_FALSE(far) << "in the same frame";
  EXPECT_FALSE(unrecorded);
  ASSERT_EQ(TerrainHandler::storedTerrainChunks.size(), 1u);
  EXPECT_EQ(TerrainHandler::storedTerrainChunks[0].terrainPrefab, near);
  // The place can be built again.
  build(47.5, 8.5, flat(100));
  EXPECT_EQ(TerrainHandler::storedTerrainChunks.size(), 2u);
}

}  // namespace
}  // namespace meridian::testing
