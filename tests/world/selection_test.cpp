#include <gtest/gtest.h>

#include <cmath>
#include <glm/trigonometric.hpp>

#include "platform/drawing/camera.h"
#include "platform/drawing/renderer.h"
#include "platform/engine/input.h"
#include "platform/physics/collider.h"
#include "world/input_logic.h"
#include "world/monster_icon_behavior.h"
#include "world/monster_movement_interpolation.h"
#include "world/world_fixture.h"

namespace meridian {
namespace {

namespace proto = server::protocol;

// The encounter's world objects, a camera looking north along the ground, the
// player's own marker out of the way in the west, and a wolf straight ahead.
class Selection : public testing::WorldTest {
 protected:
  void SetUp() override {
    // The base set-up must come first because it registers the prefabs, loads the scene and
    // creates the logic. The camera has to exist before the world objects are built with it, and
    // the closing step gives them a first frame.
    WorldTest::SetUp();
    camera = assets::mainCamera();
    camera->transform().setPosition({0.0f, 2.5f, -40.0f});
    assets::buildWorldObjects(camera);
    step();
  }

  void enterWorld() {
    becomeLocalPlayer(player(1, -60.0, 0.0));
    // Reported twice so that the wolf takes the path for known monsters and its marker is complete
    // before a test taps it.
    logic->handleMonsterLongData(proto::monsterLong(monster(50)));
    logic->handleMonsterLongData(proto::monsterLong(monster(50)));
  }

  void tap(glm::vec2 at) {
    Input::pressPointer(at);
    step();
    Input::releasePointer();
  }
  // A tap on the middle of a marker.
  void tap(const ObjectRef& marker) {
    glm::vec3 screen =
        camera->getComponent<Camera>()->worldToScreenPoint(marker->transform().position() + glm::vec3(0, 2.5f, 0));
    tap(glm::vec2(screen.x, screen.y));
  }
  static ObjectRef markerOf(const std::shared_ptr<CharacterInstance>& c) { return c->attachedObject; }

  ObjectRef camera;
};

TEST_F(Selection, TapsOnTheBottomFifthNeverSelect) {
  enterWorld();
  // A marker as large as the view, so any tap meets it.
  markerOf(ClientLogic::getMonsterInstance(50))->getComponent<SphereCollider>()->radius = 30.0f;
  // 1080 / 5 = 216 still belongs to the blocked strip, so the limit is inclusive; 216.01 is the
  // first tried height that selects.
  tap(glm::vec2(960.0f, 1080.0f / 5.0f));
  EXPECT_FALSE(logic->currentSelection);
  tap(glm::vec2(960.0f, 1080.0f / 5.0f + 0.01f));
  EXPECT_EQ(logic->currentSelection, markerOf(ClientLogic::getMonsterInstance(50)));
}

TEST_F(Selection, NothingIsSelectedBeforeThePlayerHasAMarker) {
  logic->handleMonsterLongData(proto::monsterLong(monster(50)));
  logic->handleMonsterLongData(proto::monsterLong(monster(50)));
  tap(markerOf(ClientLogic::getMonsterInstance(50)));
  EXPECT_FALSE(logic->currentSelection);
}

TEST_F(Selection, TappingAMonsterTargetsItAndHangsTheMarkerAboveIt) {
  enterWorld();
  std::shared_ptr<MonsterInstance> wolf = ClientLogic::getMonsterInstance(50);
  tap(markerOf(wolf));
  EXPECT_EQ(logic->currentSelection, markerOf(wolf));
  EXPECT_EQ(logic->currentTarget, wolf);
  EXPECT_TRUE(wolf->isMonster);
  EXPECT_FALSE(wolf->isPlayer);
  EXPECT_EQ(log.count("Selection Changed"), 1u);

  step();
  ObjectRef icon = GameObject::find(assets::kTargetIcon);
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->transform().parent(), &markerOf(wolf)->transform());
  EXPECT_EQ(icon->transform().localPosition(), glm::vec3(0.0f, 2.0f, 0.0f));

  // The same monster again changes nothing but the log.
  tap(markerOf(wolf));
  EXPECT_EQ(logic->currentTarget, wolf);
  EXPECT_EQ(log.count("Selection Changed"), 2u);
}

TEST_F(Selection, SeenFromHighAboveAMarkerGrowsToItsWidthOnTheScreenAndATapWhereItIsDrawnSelectsIt) {
  enterWorld();
  ObjectRef wolf = markerOf(ClientLogic::getMonsterInstance(50));
  step();
  EXPECT_EQ(wolf->transform().localScale(), glm::vec3(1.0f)) << "near, as modelled";

  // The encounter's camera, steep and zoomed out: the marker would be a few pixels wide.
  Camera& view = *camera->getComponent<Camera>();
  camera->transform().setPosition({0.0f, 600.0f, -600.0f / std::tan(glm::radians(80.0f))});
  camera->transform().lookAt(wolf->transform().position());
  step();
  const float scale = wolf->transform().localScale().x;
  const glm::vec3 foot = wolf->transform().position(), right = camera->transform().right();
  const glm::vec3 left = view.worldToScreenPoint(foot - right * (0.5f * kMarkerWidth * scale));
  const glm::vec3 rightEdge = view.worldToScreenPoint(foot + right * (0.5f * kMarkerWidth * scale));
  EXPECT_NEAR(rightEdge.x - left.x, kMarkerPixelsAcross, 0.5f);

  // Near the right edge of the cone, a third of the way up.
  const glm::vec3 middle = view.worldToScreenPoint(foot + glm::vec3(0.0f, 1.5f * scale, 0.0f));
  tap(glm::vec2(middle.x + 0.4f * kMarkerPixelsAcross, middle.y));
  EXPECT_EQ(logic->currentSelection, wolf);
}

TEST_F(Selection, ThePlayerBehindAMonsterOnTheRayWins) {
  enterWorld();
  // The wolf is 40 m from the camera and this player 60 m, on the same line. The nearer hit would
  // be the wolf, so the result shows that players go before distance.
  logic->handlePlayerShortData(proto::playerShort(player(2, 0.0, 20.0)));
  step();
  tap(markerOf(ClientLogic::getMonsterInstance(50)));
  std::shared_ptr<PlayerInstance> other = ClientLogic::getPlayerInstance(2);
  EXPECT_EQ(logic->currentTarget, other);
  EXPECT_TRUE(other->isPlayer);
  EXPECT_FALSE(other->isMonster);
  ASSERT_TRUE(logic->currentSelectionHoverText);
  EXPECT_EQ(logic->currentSelectionHoverText->getComponent<TextMesh>()->text, "Player: Player2 HP: 100");
  EXPECT_TRUE(log.contains(LogLevel::Info, "text spawned"));
}

TEST_F(Selection, APlayersFloatingTextIsRebuiltAfterAMonsterReportAndGoesWithTheSelection) {
  enterWorld();
  logic->handlePlayerShortData(proto::playerShort(player(2, 0.0, -20.0)));
  std::shared_ptr<PlayerInstance> other = ClientLogic::getPlayerInstance(2);
  logic->setCurrentObjectSelection(markerOf(other), true, false);
  ObjectRef first = logic->currentSelectionHoverText;

  other->HP = 42.5f;
  // A report about a monster that is not selected still rebuilds the text. The old object is
  // destroyed, so the first reference tests false, and the new text shows the changed HP without
  // the leading "Player:".
  logic->handleMonsterLongData(proto::monsterLong(monster(50)));
  ASSERT_TRUE(logic->currentSelectionHoverText);
  EXPECT_FALSE(first);
  EXPECT_EQ(logic->currentSelectionHoverText->getComponent<TextMesh>()->text, "Player2 HP: 42.5");
  EXPECT_EQ(logic->currentSelectionHoverText->transform().parent(), &markerOf(other)->transform());

  ObjectRef text = logic->currentSelectionHoverText;
  logic->setCurrentObjectSelection(markerOf(ClientLogic::getMonsterInstance(50)), false, true);
  EXPECT_FALSE(text);
  EXPECT_FALSE(logic->currentSelectionHoverText);
}

TEST_F(Selection, AMarkerWithoutARecordHidesTheTargetMarker) {
  enterWorld();
  ObjectRef orphan = GameObject::create("Orphan");
  // The smoother makes this object look like a monster marker, but no record in the list belongs
  // to it, so no target can be found.
  orphan->addComponent<MonsterMovementInterpolation>().monsterObject = orphan;
  logic->setCurrentObjectSelection(orphan, false, true);
  EXPECT_FALSE(logic->currentTarget);
  EXPECT_FALSE(GameObject::find(assets::kTargetIcon));
}

TEST_F(Selection, ATargetMarkerThatGoesWithItsMonsterIsReplaced) {
  enterWorld();
  std::shared_ptr<MonsterInstance> wolf = ClientLogic::getMonsterInstance(50);
  tap(markerOf(wolf));
  step();
  // The icon is a child of the wolf's marker and is destroyed with it. ClientLogic must hold a
  // live replacement at once, though find() does not see it until there is a new selection.
  logic->handleMonsterDespawnedData(proto::monsterDespawned(50));
  EXPECT_FALSE(GameObject::find(assets::kTargetIcon));
  ASSERT_TRUE(ClientLogic::TargetIcon);
  step();
  EXPECT_FALSE(logic->currentSelection);
  EXPECT_EQ(logic->currentTarget, wolf) << "the old target stays until another is chosen";

  logic->handleMonsterLongData(proto::monsterLong(monster(51)));
  logic->handleMonsterLongData(proto::monsterLong(monster(51)));
  tap(markerOf(ClientLogic::getMonsterInstance(51)));
  step();
  EXPECT_EQ(ClientLogic::TargetIcon->transform().parent(), &markerOf(ClientLogic::getMonsterInstance(51))->transform());
}

// Where a tap meets the ground, as a point of the local frame, or none.
class GroundTaps : public Selection {
 protected:
  void SetUp() override {
    Selection::SetUp();
    enterWorld();
    LocationTracking::startingLocationSent = true;
  }
  // A tap on the screen point that shows `world`.
  void tapAt(glm::vec3 world) {
    glm::vec3 screen = camera->getComponent<Camera>()->worldToScreenPoint(world);
    tap(glm::vec2(screen.x, screen.y));
  }
  static std::optional<LocationTracking::LocalPoint> taken() {
    std::optional<LocationTracking::Geographic> at = InputLogic::takeGroundTap();
    if (!at) return std::nullopt;
    return LocationTracking::toLocalFrame(at->latitude, at->longitude);
  }
};

TEST_F(GroundTaps, ATapThatMeetsNoMarkerIsKeptOnceAsAPointOnTheGround) {
  // No terrain yet: the level the player's marker stands on.
  tapAt({6.0f, 0.0f, 10.0f});
  std::optional<LocationTracking::LocalPoint> at = taken();
  ASSERT_TRUE(at);
  EXPECT_NEAR(at->x, 6.0, 1e-3);
  EXPECT_NEAR(at->z, 10.0, 1e-3);
  EXPECT_FALSE(taken());
  EXPECT_FALSE(logic->currentSelection);

  // Raised ground between the camera and that level is met first.
  ObjectRef hill = GameObject::create("Hill");
  BoxCollider& box = hill->addComponent<BoxCollider>();
  box.center = {6.0f, 1.0f, 10.0f};
  box.size = {10.0f, 2.0f, 10.0f};
  tapAt({6.0f, 2.0f, 10.0f});
  at = taken();
  ASSERT_TRUE(at);
  EXPECT_NEAR(at->x, 6.0, 1e-3);
  EXPECT_NEAR(at->z, 10.0, 1e-3);
}

TEST_F(GroundTaps, NoGroundTapOnAMarkerOnTheButtonsInTheSkyOrBeforeTheFrameHasAnOrigin) {
  tap(markerOf(ClientLogic::getMonsterInstance(50)));
  EXPECT_EQ(logic->currentSelection, markerOf(ClientLogic::getMonsterInstance(50)));
  EXPECT_FALSE(taken()) << "a marker";

  tap(glm::vec2(960.0f, 1080.0f / 5.0f - 1.0f));
  EXPECT_FALSE(taken()) << "the bottom fifth";

  tap(glm::vec2(960.0f, 1000.0f));
  EXPECT_FALSE(taken()) << "above the horizon";

  LocationTracking::startingLocationSent = false;
  tapAt({6.0f, 0.0f, 10.0f});
  EXPECT_FALSE(taken()) << "no origin";
}

}  // namespace
}  // namespace meridian
