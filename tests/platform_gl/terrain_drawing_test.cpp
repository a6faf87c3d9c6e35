// Terrains drawn from their height grid in the colours of their blend map's layers,
// kept on the GPU until their data changes, and the ground grid around them.

#include "platform/terrain/terrain.h"
#include "scene_test.h"

namespace meridian {
namespace {

class TerrainDrawingTest : public testing::SceneTest {
 protected:
  // A flat terrain 90 m a side at `origin`, 1 m up, whose blend map puts all weight
  // on the steep layer in its western third, the high one in the middle and the low
  // one in the east.
  Terrain& banded(glm::vec3 origin) {
    auto data = std::make_shared<TerrainData>();
    data->setHeightmapResolution(17);
    data->setSize({90.0f, 100.0f, 90.0f});
    data->setHeights(0, 0, Grid<float>(17, 17, 0.01f));
    data->setAlphamapResolution(9);
    data->setTerrainLayers({{"Rock"}, {"Meadow"}, {"Lowland"}});
    data->refreshPrototypes();
    AlphaMap blend(9, 9, 3);
    for (int r = 0; r < 9; ++r) {
      for (int c = 0; c < 9; ++c) blend(r, c, c / 3) = 1.0f;
    }
    data->setAlphamaps(0, 0, blend);
    ObjectRef object = Terrain::createTerrainGameObject(data);
    object->transform().setPosition(origin);
    return *object->getComponent<Terrain>();
  }

  static bool isGrid(const testing::Frame& frame, int x, int y) {
    return frame.is(x, y, gl::SceneRenderer::kGridColor);
  }
};

TEST_F(TerrainDrawingTest, EachPartShowsTheColourOfTheLayerItsBlendMapWeighs) {
  banded({0, 0, 0});
  camera({45, 50, 45.01f}, {45, 0, 45});
  const testing::Frame frame = draw();
  const auto& colors = gl::SceneRenderer::kTerrainLayerColors;
  // The middle of each band, and a point where the flat ground stands 1 m up.
  for (int layer = 0; layer < 3; ++layer) {
    SCOPED_TRACE(layer);
    const auto [x, y] = pixelOf({15.0f + 30.0f * static_cast<float>(layer), 1.0f, 45.0f});
    EXPECT_TRUE(frame.is(x, y, colors[static_cast<std::size_t>(layer)]));
  }
  EXPECT_EQ(frame.count([&](int x, int y) { return isGrid(frame, x, y); }, 0, 0, kWidth, kHeight), 0)
      << "the terrain fills the view: no grid";
}

TEST_F(TerrainDrawingTest, TheMeshIsBuiltOnceAndAgainOnlyWhenTheDataChanges) {
  Terrain& terrain = banded({0, 0, 0});
  camera({45, 50, 45.01f}, {45, 0, 45});
  draw();
  draw();
  EXPECT_EQ(renderer().stats().terrainMeshBuilds, 1);
  EXPECT_EQ(renderer().stats().terrains, 1);

  // All low ground now: built again, and drawn so.
  AlphaMap low(9, 9, 3);
  for (int r = 0; r < 9; ++r) {
    for (int c = 0; c < 9; ++c) low(r, c, 2) = 1.0f;
  }
  terrain.terrainData->setAlphamaps(0, 0, low);
  const testing::Frame frame = draw();
  EXPECT_EQ(renderer().stats().terrainMeshBuilds, 2);
  const auto [x, y] = pixelOf({45.0f, 1.0f, 45.0f});
  EXPECT_TRUE(frame.is(x, y, gl::SceneRenderer::kTerrainLayerColors[2]));

  // Another terrain's data in the same object: built for it.
  auto other = std::make_shared<TerrainData>(*terrain.terrainData);
  terrain.terrainData = other;
  draw();
  EXPECT_EQ(renderer().stats().terrainMeshBuilds, 3);
  draw();
  EXPECT_EQ(renderer().stats().terrainMeshBuilds, 3);
}

TEST_F(TerrainDrawingTest, TheGroundGridShowsWhereNoTerrainIs) {
  // The terrain covers the east of the view; its west edge runs down the middle.
  banded({0, 0, -45});
  camera({0, 60, 0.01f}, {0, 0, 0});
  const auto [edge, row] = pixelOf({0.0f, 0.0f, 0.0f});
  const testing::Frame frame = draw();
  auto grid = [&](int x, int y) { return isGrid(frame, x, y); };
  EXPECT_GT(frame.count(grid, 0, 0, edge - 2, kHeight), 50) << "grid lines west of the terrain";
  EXPECT_EQ(frame.count(grid, edge + 2, 0, kWidth, kHeight), 0) << "none over it";
  EXPECT_TRUE(frame.is(edge + 5, row, gl::SceneRenderer::kTerrainLayerColors[0]));
  EXPECT_GT(renderer().stats().gridLines, 0);

  // Without the terrain the grid is everywhere.
  GameObject::find("Terrain")->setActive(false);
  const testing::Frame bare = draw();
  EXPECT_GT(bare.count([&](int x, int y) { return isGrid(bare, x, y); }, edge + 2, 0, kWidth, kHeight), 50);
}

TEST_F(TerrainDrawingTest, AnEyeInTheGroundsPlaneDrawsNoGridLineAcrossTheScreen) {
  // A scene without a world: its camera at the origin, looking level.
  Transform& eye = camera({0, 0, 0}, {0, 0, 10}).transform();
  const testing::Frame frame = draw();
  EXPECT_EQ(frame.count([&](int x, int y) { return isGrid(frame, x, y); }, 0, 0, kWidth, kHeight), 0);
  EXPECT_EQ(renderer().stats().gridLines, 0);
  // A metre up the grid is there again.
  eye.setPosition({0, 1, 0});
  eye.lookAt({0, 0, 10});
  draw();
  EXPECT_GT(renderer().stats().gridLines, 0);
}

}  // namespace
}  // namespace meridian
