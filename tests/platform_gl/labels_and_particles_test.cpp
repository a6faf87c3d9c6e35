// The scene's text as labels placed where the camera projects it, and particle
// effects drawn as points while they emit and live.

#include "assets/asset_builders.h"
#include "platform/drawing/renderer.h"
#include "platform/drawing/ui.h"
#include "platform/engine/resources.h"
#include "quests/quest_icon_behavior.h"
#include "scene_test.h"

namespace meridian {
namespace {

// Puts world text into the scene and hands back the mesh, so a test can still change its size or
// activity before drawing.
class LabelsTest : public testing::SceneTest {
 protected:
  TextMesh& text(const std::string& words, glm::vec3 at, Color color = Color::white()) {
    ObjectRef object = GameObject::create("Text");
    object->transform().setPosition(at);
    TextMesh& mesh = object->addComponent<TextMesh>();
    mesh.text = words;
    mesh.color = color;
    return mesh;
  }
};

TEST_F(LabelsTest, ATextBecomesALabelAtItsProjectedPointSizedByItsDistance) {
  camera({0, 0, -10}, {0, 0, 0});
  // The label's height follows the depth along the view, 10 m, and comes to about 31.2 pixels. The
  // straight distance to this off-centre point is about 10.3 m and would give a height outside the
  // tolerance.
  text("12", {2.0f, 1.5f, 0.0f}, Color::yellow()).characterSize = 3.0f;
  // Labels are read after a draw, since that is what collects them.
  renderer().draw(kWidth, kHeight);
  ASSERT_EQ(renderer().labels().size(), 1u);
  const gl::SceneLabel& label = renderer().labels()[0];
  EXPECT_EQ(label.text, "12");
  EXPECT_EQ(label.color, Color::yellow());
  const glm::vec3 s = Camera::main()->worldToScreenPoint({2.0f, 1.5f, 0.0f});
  EXPECT_NEAR(label.position.x, s.x, 0.01f);
  // The camera counts y from the bottom of the screen and labels count it from the top, hence the
  // flip.
  EXPECT_NEAR(label.position.y, static_cast<float>(kHeight) - s.y, 0.01f);
  // 3 m tall at 10 m under a 60 degree view 120 pixels high.
  EXPECT_NEAR(label.pixelHeight, 3.0f * 120.0f / (2.0f * 10.0f * std::tan(glm::radians(30.0f))), 0.01f);
}

TEST_F(LabelsTest, OnlyShownTextInTheViewComesNearestLast) {
  camera({0, 0, -10}, {0, 0, 0});
  text("far", {0, 0, 30});
  text("near", {1, 0, 0});
  // Two metres behind the camera, which stands at z = -10 and looks towards +z.
  text("behind", {0, 0, -12});
  text("off the screen", {60, 0, 0});
  text("", {0, 1, 0});
  text("hidden", {0, 2, 0}).gameObject().setActive(false);
  renderer().draw(kWidth, kHeight);
  ASSERT_EQ(renderer().labels().size(), 2u);
  // "far" is 40 m deep and "near" 10 m. Painting the labels in list order lets the nearer text
  // cover the farther.
  EXPECT_EQ(renderer().labels()[0].text, "far");
  EXPECT_EQ(renderer().labels()[1].text, "near");
}

TEST_F(LabelsTest, AQuestMarkersTitleAndDescriptionAreLabelsAndTheScreensTextIsNot) {
  // Has to precede instantiate(), which looks the prefab up by its name.
  assets::registerQuestPrefabs();
  camera({0, 6, -30}, {0, 6, 0});
  ObjectRef marker = Resources::instantiate(QuestIconBehavior::kPrefab);
  auto* quest = marker->getComponent<QuestIconBehavior>();
  quest->titleText->text = "Wolves";
  quest->descriptionText->text = "Drive them off";
  ObjectRef hud = GameObject::create("Hud");
  hud->addComponent<Text>().text = "57/100";
  EXPECT_TRUE(gl::SceneRenderer::isSceneText(quest->titleText->gameObject()));
  EXPECT_FALSE(gl::SceneRenderer::isSceneText(*hud));

  renderer().draw(kWidth, kHeight);
  ASSERT_EQ(renderer().labels().size(), 2u);
  const gl::SceneLabel* title = &renderer().labels()[0];
  const gl::SceneLabel* description = &renderer().labels()[1];
  // The test does not fix which of the two texts is nearer, so either order in the list is
  // accepted.
  if (title->text != "Wolves") std::swap(title, description);
  EXPECT_EQ(title->text, "Wolves");
  EXPECT_EQ(description->text, "Drive them off");
  // Label positions grow downwards, so the smaller y is the higher one.
  EXPECT_LT(title->position.y, description->position.y) << "the title over the description";
  EXPECT_EQ(title->color, Color::yellow());
}

class ParticlesTest : public testing::SceneTest {};

TEST_F(ParticlesTest, AOneShotEffectDrawsPointsWhileItEmitsAndLivesAndNoneAfter) {
  camera({0, 1, -8}, {0, 1, 0});
  ObjectRef object = GameObject::create("Burst");
  auto& effect = object->addComponent<ParticleSystem>();
  effect.loop = false;
  // With a lifetime of 1 s, every particle is gone by 1.5 s. At 60 per second, about 30 are
  // emitted in all.
  effect.duration = 0.5f;
  effect.particleLifetime = 1.0f;
  effect.emissionRate = 60.0f;
  effect.startSize = 0.5f;
  effect.startColor = Color::red();
  // Counts pixels where red clearly dominates instead of matching the exact colour, which leaves
  // room for blending with the background.
  auto reddish = [](const testing::Frame& f) {
    return f.count(
        [&](int x, int y) {
          const auto p = f.at(x, y);
          return p[0] > 120 && p[1] < 60 && p[2] < 60;
        },
        0, 0, f.width, f.height);
  };

  // About 12 particles are out after 0.2 s, so the bound of 5 leaves slack.
  step(0.2);  // emitting
  testing::Frame frame = draw();
  EXPECT_GT(renderer().stats().particles, 5);
  EXPECT_GT(reddish(frame), 20);
  const auto [x, y] = pixelOf({0.0f, 0.0f, 0.0f});
  // Rows count from the top, so the window reaches 25 rows above the emitter but only 3 below it;
  // the end bounds are exclusive.
  EXPECT_GT(frame.count([&](int px, int py) { return frame.at(px, py)[0] > 120; }, x - 15, y - 25, x + 16, y + 4), 0)
      << "the points rise from the emitter";

  // 0.2 + 9 * 0.1 = 1.1 s. A particle emitted at 0.4 s lives until 1.4 s.
  steps(9, 0.1);  // 1.1 s: emission over, the last particles still alive
  draw();
  EXPECT_GT(renderer().stats().particles, 0);

  steps(5, 0.1);  // 1.6 s: the last one, emitted before 0.5 s, has lived its second
  frame = draw();
  EXPECT_EQ(renderer().stats().particles, 0);
  EXPECT_EQ(reddish(frame), 0);

  // A looping effect keeps drawing; one switched off draws nothing.
  effect.loop = true;
  // No time passes between the switch to looping and this draw, so the particles must follow from
  // the effect's settings at the moment of drawing.
  draw();
  EXPECT_GT(renderer().stats().particles, 0);
  // Particles already in flight vanish at once too; they do not live out their second.
  effect.emissionEnabled = false;
  draw();
  EXPECT_EQ(renderer().stats().particles, 0);
}

}  // namespace
}  // namespace meridian
