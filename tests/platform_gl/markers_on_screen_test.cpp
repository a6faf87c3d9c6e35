// The game's character markers as a person sees them through the encounter's camera:
// their parts and bars, at least kMarkerPixelsAcross wide in their danger colour
// however high the camera stands, with a legible name over the bars and a damage
// number big enough to read and clear of them.

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "assets/asset_builders.h"
#include "core/client_logic.h"
#include "core/scene_names.h"
#include "platform/drawing/renderer.h"
#include "platform/engine/resources.h"
#include "platform/engine/scene_manager.h"
#include "platform/gl/label_layout.h"
#include "scene_test.h"
#include "server/protocol/messages.h"
#include "world/character_instance.h"
#include "world/monster_icon_behavior.h"
#include "world/monster_movement_interpolation.h"

namespace meridian {
namespace {

namespace proto = server::protocol;

// Pixels from the top left, inclusive.
struct Box {
  int left = 0, top = 0, right = -1, bottom = -1;
  int width() const { return right - left + 1; }
  bool overlaps(const Box& o) const { return left <= o.right && o.left <= right && top <= o.bottom && o.top <= bottom; }
};

// Where the frame shows any of the colours, or none.
std::optional<Box> boxOf(const testing::Frame& frame, std::initializer_list<Color> colours) {
  std::optional<Box> box;
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      if (std::none_of(colours.begin(), colours.end(), [&](Color c) { return frame.is(x, y, c); })) continue;
      if (!box) box = Box{x, y, x, y};
      box->left = std::min(box->left, x);
      box->right = std::max(box->right, x);
      box->top = std::min(box->top, y);
      box->bottom = std::max(box->bottom, y);
    }
  }
  return box;
}

// A label's lines as the 2D layer sets them, in a font of glyphs 7/13 of the line wide (ImGui's own).
Box labelBox(const gl::SceneLabel& label, int width, int height) {
  const gl::LabelLayout layout = gl::layOutLabel(
      label, {static_cast<float>(width), static_cast<float>(height)},
      [](std::string_view text, float h) { return static_cast<float>(text.size()) * h * 7.0f / 13.0f; });
  return {static_cast<int>(layout.topLeft.x), static_cast<int>(layout.topLeft.y),
          static_cast<int>(layout.topLeft.x + layout.size.x), static_cast<int>(layout.topLeft.y + layout.size.y)};
}

class MarkersOnScreen : public testing::SceneTest {
 protected:
  static constexpr int kScreenWidth = 640, kScreenHeight = 360;
  MarkersOnScreen() : SceneTest(kScreenWidth, kScreenHeight) {}

  void SetUp() override {
    SceneTest::SetUp();
    if (IsSkipped()) return;
    assets::registerWorldPrefabs();
    SceneManager::registerScene(assets::kEncounter, [] {});
    SceneManager::loadScene(assets::kEncounter);
    camera_ = &camera({0, 1, 0}, {0, 0, 1});
  }

  // The encounter's view: 20 degrees high, looking down at 80 degrees at the origin from `height`.
  void cameraAt(float height) {
    camera_->fieldOfView = 20.0f;
    camera_->farClip = 2000.0f;
    Transform& t = camera_->transform();
    t.setPosition({0.0f, height, -height / std::tan(glm::radians(80.0f))});
    t.lookAt({0.0f, 0.0f, 0.0f});
  }

  Camera* camera_ = nullptr;
};

TEST_F(MarkersOnScreen, AMonsterMarkerShowsItsPartsBarsAndName) {
  cameraAt(150.0f);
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

  // The cone stands from the ground to 4 m, the sphere over it to 5 m, both grown alike.
  const float scale = marker->transform().localScale().y;
  EXPECT_GT(scale, 1.0f);
  const auto [coneX, coneY] = pixelOf({0.0f, 1.0f * scale, 0.0f});
  EXPECT_TRUE(frame.is(coneX, coneY, bottom));
  const auto [sphereX, sphereY] = pixelOf({0.0f, 4.6f * scale, 0.0f});
  EXPECT_TRUE(frame.is(sphereX, sphereY, top));
  // The panel faces the camera above the marker: health and magic, no stamina.
  EXPECT_GT(frame.count(Color::red()), 0);
  EXPECT_GT(frame.count(Color::blue()), 0);
  EXPECT_EQ(frame.count(Color::green()), 0);

  ASSERT_EQ(renderer().labels().size(), 1u);
  const gl::SceneLabel& name = renderer().labels()[0];
  EXPECT_EQ(name.text, "Wolf");
  const glm::vec3 at = marker->getComponentInChildren<TextMesh>()->transform().position();
  const auto [nameX, nameY] = pixelOf(at);
  EXPECT_NEAR(name.position.x, static_cast<float>(nameX), 1.0f);
  EXPECT_NEAR(name.position.y, static_cast<float>(nameY), 1.0f);
}

TEST_F(MarkersOnScreen, AtAnyHeightAMonsterIsWideInItsDangerColourWithItsNameAndDamageLegibleClearOfTheBars) {
  ClientLogic* logic = &GameObject::create("ClientLogic")->addComponent<ClientLogic>();
  proto::PlayerShort self;
  self.uid = 1;
  self.name = "Me";
  self.longitude = 2000.0 / 110000.0;  // far out of the view
  self.hp = self.maxHp = 100;
  self.mp = self.maxMp = self.sp = self.maxSp = 50;
  ClientLogic::localPlayerUID = 1;
  logic->handlePlayerShortData(proto::playerShort(self));
  proto::MonsterLong wolf;
  wolf.uid = 50;
  wolf.name = "Bog Wraith of the Fen";  // a wide name, reaching over the damage
  wolf.state = "idle";
  wolf.hp = 30;
  wolf.maxHp = 40;
  wolf.mp = wolf.maxMp = 10;
  wolf.sp = wolf.maxSp = 20;
  // The second report shows the panel.
  logic->handleMonsterLongData(proto::monsterLong(wolf));
  logic->handleMonsterLongData(proto::monsterLong(wolf));
  const ObjectRef marker = ClientLogic::getMonsterInstance(50)->attachedObject;
  const Color danger = marker->getComponent<MonsterIconBehavior>()->bottomColor;
  ASSERT_NE(danger, Color::black());

  for (float height : {150.0f, 600.0f}) {
    SCOPED_TRACE(height);
    cameraAt(height);
    step();
    logic->handleMonsterDamageNotification(proto::monsterDamage(50, 7.0f));
    // As the number appears, and at the end of its rise.
    for (int frames : {1, 14}) {
      SCOPED_TRACE(frames);
      steps(frames);
      const testing::Frame frame = draw();

      const std::optional<Box> cone = boxOf(frame, {danger});
      ASSERT_TRUE(cone);
      EXPECT_GE(cone->width(), 24);
      EXPECT_LE(cone->width(), 40) << "grown to be seen, not to cover the others";
      const std::optional<Box> bars = boxOf(frame, {Color::red(), Color::green(), Color::blue()});
      ASSERT_TRUE(bars);

      const gl::SceneLabel* name = nullptr;
      const gl::SceneLabel* damage = nullptr;
      for (const gl::SceneLabel& label : renderer().labels()) (label.text == wolf.name ? name : damage) = &label;
      ASSERT_TRUE(name && damage);
      EXPECT_EQ(damage->text, "7");
      // Legible as the scene makes them, not only by the 2D layer's least height.
      EXPECT_GE(name->pixelHeight, 15.0f);
      EXPECT_GE(damage->pixelHeight, 20.0f);
      EXPECT_LE(damage->pixelHeight, 40.0f) << "the marker's own size, not the whole panel's";
      const Box nameBox = labelBox(*name, kScreenWidth, kScreenHeight);
      const Box damageBox = labelBox(*damage, kScreenWidth, kScreenHeight);
      EXPECT_LE(nameBox.bottom, bars->top + 1) << "the name over the bars";
      EXPECT_FALSE(damageBox.overlaps(*bars));
      EXPECT_FALSE(damageBox.overlaps(nameBox));
    }
  }
}

}  // namespace
}  // namespace meridian
