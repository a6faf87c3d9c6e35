// Quest stages from the development server on the whole client: the first stage's
// marker stands where the server placed it in the client's local frame, and when the
// player has defeated three monsters the stage's completion hides it and the
// waystone's stage follows.

#include <gtest/gtest.h>

#include <glm/geometric.hpp>
#include <optional>

#include "app/end_to_end_test.h"
#include "assets/client_assets.h"
#include "core/client_logic.h"
#include "location/location_tracking.h"
#include "platform/engine/game_object.h"
#include "quests/active_quest_stage.h"
#include "server/world/geo.h"
#include "server/world/monster_kinds.h"
#include "wire/text.h"

namespace meridian {
namespace {

namespace geo = server::geo;
using Stage = ClientLogic::ActiveQuestStage;

class QuestsEndToEnd : public testing::EndToEndTest {
 protected:
  struct PlacedStage {
    std::int64_t uid = 0;
    double east = 0, north = 0;  // metres from the client's origin, as the server reckons them
    geo::Point place;
  };

  // The player's first open stage on the server.
  std::optional<PlacedStage> serverStage() {
    return gameServer->call([](server::Game& game) -> std::optional<PlacedStage> {
      const auto* p = serverPlayer(game);
      if (!p || p->quests.empty()) return std::nullopt;
      const auto& q = p->quests.front();
      geo::Point place{q.placeLatitude, q.placeLongitude};
      return PlacedStage{q.uid, geo::east(p->origin, place), geo::north(p->origin, place), place};
    });
  }

  // A weak monster three metres from the player.
  std::int64_t spawnNextToPlayer() {
    return gameServer->call([](server::Game& game) {
      return game.world().spawnMonster(*server::monsterKind(4), 1, geo::offset(serverPlayer(game)->position, 3, 0),
                                       false);
    });
  }
  bool alive(std::int64_t monster) {
    return gameServer->call([&](server::Game& game) {
      const auto* m = game.world().monster(monster);
      return m && m->alive();
    });
  }
  // Strikes the monster until it falls, as the first ability button would, each time
  // its cool-down of 1.5 s is over.
  bool defeat(std::int64_t monster) {
    int frame = 0;
    return framesUntil(
        [&] {
          if (frame++ % 24 == 0) {
            NetworkInterface::doPlayerAttackMessage("PLAYERDOATTACK " + text::formatInt(monster) +
                                                    " True 0 False True ");
          }
          return !alive(monster);
        },
        1500);
  }
};

TEST_F(QuestsEndToEnd, TheFirstStagesMarkerStandsWhereTheServerPlacedItAndItsCompletionHidesIt) {
  ASSERT_TRUE(framesUntil([] { return SceneManager::activeSceneName() == assets::kEncounter; })) << notices.str();

  std::shared_ptr<Stage> first;
  ASSERT_TRUE(framesUntil([&] {
    if (!ClientLogic::ClientQuestList.empty()) first = ClientLogic::ClientQuestList.front();
    return first && first->questIcon;
  }));
  std::optional<PlacedStage> placed = serverStage();
  ASSERT_TRUE(placed);
  EXPECT_EQ(first->UID, placed->uid);
  EXPECT_EQ(first->title, "Thin the Herd");
  EXPECT_EQ(first->count, 3);

  // A few frames of the marker's own upkeep, and it still stands there.
  steps(3);
  glm::vec3 at = first->questIcon->transform().position();
  EXPECT_TRUE(first->questIcon->activeSelf());
  EXPECT_NEAR(at.x, placed->east, 1e-3);
  EXPECT_NEAR(at.z, placed->north, 1e-3);
  EXPECT_NEAR(glm::length(glm::vec2(at.x, at.z)), 60.0f, 1e-3f) << "60 m from where the player first stood";
  LocationTracking::LocalPoint own = LocationTracking::toLocalFrame(placed->place.latitude, placed->place.longitude);
  EXPECT_NEAR(at.x, own.x, 1.0) << "the client's own reckoning of the server's place";
  EXPECT_NEAR(at.z, own.z, 1.0);

  for (int kill = 1; kill <= 3; ++kill) ASSERT_TRUE(defeat(spawnNextToPlayer())) << "monster " << kill;
  ASSERT_TRUE(framesUntil([&] { return first->completed; }));
  EXPECT_EQ(first->countCW, 3);
  ASSERT_TRUE(first->questIcon);
  EXPECT_FALSE(first->questIcon->activeSelf());

  // The waystone's stage follows with a marker of its own, shown.
  ASSERT_TRUE(framesUntil(
      [] { return ClientLogic::ClientQuestList.size() == 2 && ClientLogic::ClientQuestList[1]->questIcon; }));
  std::shared_ptr<Stage> waystone = ClientLogic::ClientQuestList[1];
  EXPECT_EQ(waystone->title, "The Old Waystone");
  EXPECT_TRUE(waystone->questIcon->activeSelf());
  EXPECT_FALSE(first->questIcon->activeSelf());
}

}  // namespace
}  // namespace meridian
