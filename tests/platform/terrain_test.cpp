// Terrain objects of the engine layer: the height grid and blend map of a
// description, heights between the samples, and the height field as a collider
// that the ground probe and other rays meet.

#include <gtest/gtest.h>

#include <glm/geometric.hpp>
#include <random>

#include "platform/engine/game_object.h"
#include "platform/physics/collider.h"
#include "platform/terrain/terrain.h"
#include "platform/terrain/terrain_collider.h"
#include "support/engine_test.h"

namespace meridian {
namespace {

class TerrainTest : public testing::EngineTest {
 protected:
  // A terrain of 3 x 3 samples 10 m apart, 100 m high, at `at`; heights in metres,
  // row by row from the south.
  Terrain& terrain(glm::vec3 at, std::initializer_list<std::initializer_list<float>> metres) {
    auto data = std::make_shared<TerrainData>();
    data->setHeightmapResolution(static_cast<int>(metres.size()));
    data->setSize(
        {10.0f * static_cast<float>(metres.size() - 1), 100.0f, 10.0f * static_cast<float>(metres.size() - 1)});
    Grid<float> heights(static_cast<int>(metres.size()));
    int r = 0;
    for (const auto& row : metres) {
      int c = 0;
      for (float h : row) heights(r, c++) = h / 100.0f;
      ++r;
    }
    data->setHeights(0, 0, heights);
    ObjectRef object = Terrain::createTerrainGameObject(data);
    object->transform().setPosition(at);
    return *object->getComponent<Terrain>();
  }
};

TEST_F(TerrainTest, HeightGridsAreReadAndWrittenInBlocksWithinTheGrid) {
  TerrainData data;
  data.setHeightmapResolution(5);
  Grid<float> block(2, 3, 0.25f);
  data.setHeights(1, 2, block);  // columns 1..3 of rows 2..3
  EXPECT_EQ(data.getHeights(1, 2, 3, 2), block);
  EXPECT_EQ(data.heightAt(2, 0), 0.0f);
  EXPECT_EQ(data.heightAt(3, 3), 0.25f);
  EXPECT_EQ(data.maxHeight(), 0.25f);
  EXPECT_THROW(data.setHeights(3, 0, block), std::out_of_range);
  EXPECT_THROW(data.getHeights(0, 4, 1, 2), std::out_of_range);
  // Heights are fractions of the full height.
  data.setHeights(0, 0, Grid<float>(1, 2, 1.5f));
  EXPECT_EQ(data.heightAt(0, 1), 1.0f);
  data.setHeightmapResolution(3);
  EXPECT_EQ(data.getHeights(0, 0, 3, 3), Grid<float>(3));
}

TEST_F(TerrainTest, TheBlendMapFollowsTheLayersOnceRefreshed) {
  TerrainData data;
  data.setAlphamapResolution(4);
  AlphaMap three(4, 4, 3);
  three(1, 2, 2) = 0.5f;
  EXPECT_THROW(data.setAlphamaps(0, 0, three), std::invalid_argument) << "one layer before any are set";
  data.setTerrainLayers({{"rock"}, {"grass"}, {"sand"}});
  data.refreshPrototypes();
  EXPECT_EQ(data.alphamapLayers(), 3);
  EXPECT_EQ(data.alphamaps()(0, 0, 0), 1.0f) << "a fresh map weighs the first layer";
  data.setAlphamaps(0, 0, three);
  EXPECT_EQ(data.alphamaps(), three);
  EXPECT_THROW(data.setAlphamaps(1, 0, three), std::out_of_range);
}

TEST_F(TerrainTest, HeightsBetweenSamplesLieOnEachCellsTwoTriangles) {
  // One cell: south-west 0, south-east 10, north-west 20, north-east 40 metres.
  Terrain& ground = terrain({100, 5, 200}, {{0, 10}, {20, 40}});
  // Cells split from south-west to north-east: east of the diagonal the south-east
  // corner counts, west of it the north-west one.
  struct Case {
    float east, north, metres;
  } cases[] = {{0, 0, 0},
               {10, 10, 40},
               {5, 5, 20},
               {10, 0, 10},
               {0, 10, 20},
               {7.5f, 2.5f, 15},
               {2.5f, 7.5f, 20},
               // Beyond the edge: the nearest edge's height.
               {-5, 0, 0},
               {10, 30, 40}};
  for (const Case& c : cases) {
    EXPECT_NEAR(ground.terrainData->interpolatedHeight(c.east, c.north), c.metres, 1e-4f) << c.east << " " << c.north;
    EXPECT_NEAR(ground.sampleHeight({100 + c.east, -50, 200 + c.north}), 5 + c.metres, 1e-4f);
  }
}

TEST_F(TerrainTest, TheGroundProbeStandsOnTheTerrainWhereItsHeightsSay) {
  Terrain& ground = terrain({-10, 3, -10}, {{0, 4, 9}, {12, 30, 2}, {7, 7, 50}});
  std::mt19937 random(3);
  std::uniform_real_distribution<float> within(-10.0f, 10.0f);
  for (int i = 0; i < 50; ++i) {
    glm::vec3 at{within(random), 10000.0f, within(random)};
    std::optional<float> height = Physics::groundBelow(at);
    ASSERT_TRUE(height) << at.x << " " << at.z;
    EXPECT_NEAR(*height, ground.sampleHeight(at), 2e-3f) << at.x << " " << at.z;
  }
  // Off the terrain there is no ground.
  EXPECT_FALSE(Physics::groundBelow({10.5f, 100.0f, 0.0f}));
  // A probe that starts under the ground does not meet it on its way down.
  EXPECT_FALSE(Physics::groundBelow({0.0f, ground.sampleHeight({0, 0, 0}) - 1.0f, 0.0f}));
  // The ground moves with its object.
  ground.transform().setPosition({-10, 103, -10});
  EXPECT_NEAR(*Physics::groundBelow({0, 1000, 0}), ground.sampleHeight({0, 0, 0}), 2e-3f);
}

// Rays are first tested against the terrain's box, which follows its heights and its
// size as they change.
TEST_F(TerrainTest, TheGroundFollowsNewHeightsAndSizeBeyondTheOldBox) {
  Terrain& ground = terrain({0, 0, 0}, {{5, 5, 5}, {5, 5, 5}, {5, 5, 5}});
  EXPECT_NEAR(*Physics::groundBelow({10, 1000, 10}), 5.0f, 2e-3f);
  Grid<float> higher(3);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) higher(r, c) = 0.8f;
  }
  ground.terrainData->setHeights(0, 0, higher);
  EXPECT_NEAR(*Physics::groundBelow({10, 1000, 10}), 80.0f, 2e-3f);
  EXPECT_FALSE(Physics::groundBelow({30, 1000, 30}));
  ground.terrainData->setSize({40, 100, 40});
  EXPECT_NEAR(*Physics::groundBelow({30, 1000, 30}), 80.0f, 2e-3f);
}

TEST_F(TerrainTest, ASlantingRayMeetsTheFirstSlopeItCrossesAndOnlyFromAbove) {
  // A ridge 40 m high along the middle row, flat ground either side.
  terrain({0, 0, 0}, {{0, 0, 0}, {40, 40, 40}, {0, 0, 0}});
  // From the south, low over the ground, towards the north: the ridge's southern face.
  Ray north{{10, 10, -5}, {0, 0, 1}};
  std::vector<RaycastHit> hits = Physics::raycastAll(north);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_NEAR(hits[0].point.z, 2.5f, 1e-4f);
  EXPECT_NEAR(hits[0].distance, 7.5f, 1e-4f);
  EXPECT_TRUE(Physics::raycastAll(north, 7.0f).empty()) << "beyond the query's distance";
  // Diagonally down across the cells from the north-east corner.
  Ray down{{20, 50, 20}, glm::normalize(glm::vec3(-1, -2, -1))};
  hits = Physics::raycastAll(down);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_NEAR(hits[0].point.y, 40.0f - 4.0f * (hits[0].point.z - 10.0f), 1e-3f) << "on the ridge's northern face";
  // From under the ridge upwards, and over it: nothing.
  EXPECT_TRUE(Physics::raycastAll({{10, 5, 10}, {0, 1, 0}}).empty());
  EXPECT_TRUE(Physics::raycastAll({{-5, 45, 10}, {1, 0, 0}}).empty());
}

}  // namespace
}  // namespace meridian
