// Renderers drawn through the main camera: built-in shapes in their world placement
// and colour, exactly where the camera's own projection puts them, nothing of
// inactive objects and meters filled to their fraction.

#include <glm/geometric.hpp>

#include "platform/drawing/renderer.h"
#include "platform/engine/engine.h"
#include "scene_test.h"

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

}  // namespace
}  // namespace meridian
