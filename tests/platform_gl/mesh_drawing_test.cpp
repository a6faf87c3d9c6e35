// Renderers drawn through the main camera: built-in shapes in their world placement
// and colour, exactly where the camera's own projection puts them, nothing of
// inactive objects, meters filled to their fraction, and the game's monster marker.

#include <glm/geometric.hpp>

#include "assets/asset_builders.h"
#include "platform/drawing/renderer.h"
#include "platform/engine/engine.h"
#include "platform/engine/resources.h"
#include "scene_test.h"
#include "world/monster_icon_behavior.h"
#include "world/monster_movement_interpolation.h"

namespace meridian {
namespace {

class MeshDrawingTest : public testing::SceneTest {
 protected:
  Renderer& shape(const char* mesh, glm::vec3 at, glm::vec3 scale, Color color) {
    ObjectRef object = GameObject::create(mesh);
    object->transform().setPosition(at);
    object->transform().setLocalScale(scale);
    Renderer& renderer = object->addComponent<Renderer>();
    renderer.mesh = mesh;
    renderer.setColor(color);
    return renderer;
  }
};

TEST_F(MeshDrawingTest, ACubeShowsInItsColourWhereTheCameraProjectsItAndNowhereElse) {
  const Color orange{1.0f, 0.5f, 0.0f, 1.0f};
  struct Case {
    const char* what;
    glm::vec3 eye, target, cube;
    float size;
  };
  const Case cases[] = {
      {"straight ahead", {0, 1, -10}, {0, 1, 0}, {0, 1, 0}, 1.0f},
      // Off the centre up and to the right: rows count from the top, the camera's y from the bottom.
      {"up and right", {0, 1, -10}, {0, 1, 0}, {3, 3, 0}, 1.0f},
      {"down and left", {0, 1, -10}, {0, 1, 0}, {-4, -1.5f, 2}, 1.0f},
      {"seen from above as the map camera does", {5, 40, -2}, {5, 0, 5}, {8, 0.5f, 9}, 3.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Engine::reset();
    Screen::setSize(kWidth, kHeight);
    RenderSettings::setAmbientIntensity(1.0f / gl::SceneRenderer::kAmbientLight);
    camera(c.eye, c.target);
    shape("Cube", c.cube, glm::vec3(c.size), orange);
    const testing::Frame frame = draw();
    const auto [x, y] = pixelOf(c.cube);
    EXPECT_TRUE(frame.is(x, y, orange)) << "at " << x << ", " << y;
    // The cube is a few pixels across at these distances: all of its colour lies near that pixel.
    const int near =
        frame.count([&](int px, int py) { return frame.is(px, py, orange); }, x - 12, y - 12, x + 13, y + 13);
    EXPECT_GT(near, 4);
    EXPECT_EQ(frame.count(orange), near);
    EXPECT_TRUE(frame.is(0, 0, gl::SceneRenderer::kBackground));
  }
}

TEST_F(MeshDrawingTest, AShapeInsideABiggerOneIsHiddenByItMirroredOrNot) {
  camera({0, 1, -10}, {0, 1, 0});
  const Color red = Color::red(), green = Color::green();
  shape("Sphere", {0, 1, 0}, glm::vec3(1.0f), red);
  Renderer& box = shape("Cube", {0, 1, 0}, glm::vec3(3.0f), green);
  for (glm::vec3 scale : {glm::vec3(3.0f), glm::vec3(-3.0f, 3.0f, 3.0f)}) {
    box.transform().setLocalScale(scale);
    const testing::Frame frame = draw();
    EXPECT_EQ(frame.count(red), 0) << "scale x " << scale.x;
    EXPECT_GT(frame.count(green), 100);
  }
}

TEST_F(MeshDrawingTest, NothingOfAnInactiveObjectOrADisabledRendererIsDrawn) {
  camera({0, 1, -10}, {0, 1, 0});
  const Color blue = Color::blue(), green = Color::green(), red = Color::red();
  shape("Sphere", {-3, 1, 0}, glm::vec3(2.0f), blue).gameObject().setActive(false);
  // A child of an inactive parent, drawn or not with it.
  ObjectRef parent = GameObject::create("Parent");
  Renderer& child = shape("Cylinder", {0, 1, 0}, glm::vec3(1.0f), green);
  child.transform().setParent(&parent->transform());
  parent->setActive(false);
  shape("Cube", {3, 1, 0}, glm::vec3(1.5f), red).setEnabled(false);
  testing::Frame frame = draw();
  EXPECT_EQ(frame.count(blue), 0);
  EXPECT_EQ(frame.count(green), 0);
  EXPECT_EQ(frame.count(red), 0);
  EXPECT_EQ(renderer().stats().meshInstances, 0);

  parent->setActive(true);
  frame = draw();
  EXPECT_GT(frame.count(green), 0);
}

TEST_F(MeshDrawingTest, AMeterIsFilledFromItsLeftEdgeToItsFraction) {
  camera({0, 0, -10}, {0, 0, 0});
  const Color red = Color::red();
  Renderer& meter = shape("Quad", {0, 0, 0}, {8.0f, 2.0f, 1.0f}, red);
  const auto [left, middle] = pixelOf({-4.0f, 0.0f, 0.0f});
  const int full = draw().count(red);
  ASSERT_GT(full, 400);
  struct Case {
    float fill, share;
  };
  for (const Case c : {Case{0.25f, 0.25f}, Case{0.5f, 0.5f}, Case{0.0f, 0.0f}, Case{1.5f, 1.0f}, Case{-1.0f, 0.0f}}) {
    SCOPED_TRACE(c.fill);
    meter.material.setFloat("_Fill", c.fill);
    const testing::Frame frame = draw();
    EXPECT_NEAR(frame.count(red), c.share * static_cast<float>(full), 0.03 * full);
    if (c.share > 0.0f && c.share < 1.0f) {
      EXPECT_TRUE(frame.is(left + 2, middle, red));
      EXPECT_FALSE(frame.is(pixelOf({3.5f, 0.0f, 0.0f})[0], middle, red));
    }
  }
}

TEST_F(MeshDrawingTest, ALineRendererIsABandOfItsWidthTurnedToTheCamera) {
  // Above the ground grid, seen from above at some 11.7 m.
  camera({0, 8, -10}, {0, 2, 0});
  ObjectRef object = GameObject::create("Line");
  auto& line = object->addComponent<LineRenderer>();
  line.start = {-3.0f, 2.0f, 0.0f};
  line.end = {3.0f, 2.0f, 0.0f};
  line.startWidth = line.endWidth = 0.5f;
  line.material.color = Color::yellow();
  const testing::Frame frame = draw();
  const auto [x0, y] = pixelOf(line.start);
  const auto [x1, unused] = pixelOf(line.end);
  for (int x = x0 + 2; x < x1 - 1; ++x) EXPECT_TRUE(frame.is(x, y, Color::yellow())) << x;
  // Half a metre across: about 5 pixels high.
  const int column = x0 + (x1 - x0) / 4;
  const int high =
      frame.count([&](int px, int py) { return frame.is(px, py, Color::yellow()); }, column, 0, column + 1, kHeight);
  EXPECT_NEAR(high, 5, 1);
  EXPECT_FALSE(frame.is(x0 - 3, y, Color::yellow()));
}

TEST_F(MeshDrawingTest, TheGamesMonsterMarkerShowsItsPartsBarsAndName) {
  assets::registerWorldPrefabs();
  camera({0, 4, -14}, {0, 4, 0});
  ObjectRef marker = Resources::instantiate("Prefabs/MonsterIcon");
  // Without a record its smoother would take it away.
  marker->getComponent<MonsterMovementInterpolation>()->setEnabled(false);
  auto* icon = marker->getComponent<MonsterIconBehavior>();
  const Color top{1.0f, 0.0f, 1.0f, 1.0f}, bottom{0.0f, 1.0f, 1.0f, 1.0f};
  icon->topColor = top;
  icon->bottomColor = bottom;
  icon->healthRatio = 1.0f;
  icon->staminaRatio = 0.0f;  // an empty bar collapses to nothing
  icon->magicRatio = 1.0f;
  marker->getComponentInChildren<TextMesh>()->text = "Wolf";
  step();
  const testing::Frame frame = draw();

  // The cone stands from the ground to 4 m, the sphere over it to 5 m.
  const auto [coneX, coneY] = pixelOf({0.0f, 2.5f, 0.0f});
  EXPECT_TRUE(frame.is(coneX, coneY, bottom));
  const auto [sphereX, sphereY] = pixelOf({0.0f, 4.5f, 0.0f});
  EXPECT_TRUE(frame.is(sphereX, sphereY, top));
  // The panel faces the camera above the marker: health and magic, no stamina.
  EXPECT_GT(frame.count(Color::red()), 0);
  EXPECT_GT(frame.count(Color::blue()), 0);
  EXPECT_EQ(frame.count(Color::green()), 0);

  ASSERT_EQ(renderer().labels().size(), 1u);
  const gl::SceneLabel& name = renderer().labels()[0];
  EXPECT_EQ(name.text, "Wolf");
  // Over the panel, which hangs 7 m up.
  const glm::vec3 at = marker->getComponentInChildren<TextMesh>()->transform().position();
  EXPECT_GT(at.y, 7.5f);
  const auto [nameX, nameY] = pixelOf(at);
  EXPECT_NEAR(name.position.x, static_cast<float>(nameX), 1.0f);
  EXPECT_NEAR(name.position.y, static_cast<float>(nameY), 1.0f);
}

}  // namespace
}  // namespace meridian
