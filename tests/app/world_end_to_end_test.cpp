// The client against the development server (end_to_end_test.h): it logs in, enters
// the game, reports where it is, and the server's world appears around it; a tap on
// a monster's marker makes it the target the server is told of.

#include <gtest/gtest.h>

#include "app/end_to_end_test.h"
#include "assets/encounter_screen_assets.h"
#include "combat/encounter_input_logic.h"
#include "core/client_logic.h"
#include "location/location_tracking.h"
#include "platform/drawing/camera.h"
#include "platform/drawing/ui.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input.h"
#include "platform/physics/collider.h"
#include "world/character_instance.h"

namespace meridian {
namespace {

class WorldEndToEnd : public testing::EndToEndTest {
 protected:
  static std::shared_ptr<MonsterInstance> visibleMonster() {
    Camera* camera = EncounterInputLogic::mainCamera.get();
    if (!camera) return nullptr;
    for (const auto& m : ClientLogic::ClientMonstersList) {
      if (!m->attachedObject || m->HP < 1.0f) continue;
      glm::vec3 at = camera->worldToScreenPoint(m->attachedObject->transform().position() + glm::vec3(0, 2.5f, 0));
      if (at.z > 0 && at.x > 0 && at.x < Screen::width() && at.y > Screen::height() / 5.0f && at.y < Screen::height()) {
        return m;
      }
    }
    return nullptr;
  }

  std::optional<server::World::Target> serverTarget() {
    return gameServer->call([](server::Game& game) -> std::optional<server::World::Target> {
      if (const auto* p = serverPlayer(game)) return p->target;
      return std::nullopt;
    });
  }
};

TEST_F(WorldEndToEnd, TheServersWorldAppearsAroundThePlayerAndATapTargetsAMonster) {
  ASSERT_TRUE(framesUntil([] { return SceneManager::activeSceneName() == assets::kEncounter; })) << notices.str();

  // The reports fix the origin; the server answers with the player and the monsters around.
  ASSERT_TRUE(framesUntil([] {
    auto self = ClientLogic::getLocalPlayerReference();
    return self && self->attachedObject && ClientLogic::ClientMonstersList.size() >= 3;
  }));
  EXPECT_TRUE(LocationTracking::startingLocationSent);
  std::shared_ptr<PlayerInstance> self = ClientLogic::getLocalPlayerReference();
  EXPECT_EQ(self->name, "Cartographer");
  EXPECT_GT(self->MAXHP, 0.0f);
  for (const auto& m : ClientLogic::ClientMonstersList) {
    ASSERT_TRUE(m->attachedObject);
    glm::vec3 at = m->attachedObject->transform().position();
    // Monsters spawn 30 to 190 m around the player, who stands at the origin.
    EXPECT_LT(glm::length(glm::vec2(at.x, at.z)), 250.0f) << m->name;
  }

  // The screen shows the server's figures for the player.
  ASSERT_TRUE(framesUntil([&] {
    ObjectRef hp = GameObject::find(assets::kPlayerHP);
    return hp && hp->getComponent<Text>()->text ==
                     std::to_string(static_cast<int>(self->HP)) + "/" + std::to_string(static_cast<int>(self->MAXHP));
  }));

  // A tap on a marker on the screen.
  std::shared_ptr<MonsterInstance> wolf;
  // Ground where the server says the player stands, as the terrain would give it:
  // the map camera looks down at it, and the characters stand on it.
  auto& ground = GameObject::create("Ground")->addComponent<BoxCollider>();
  ground.center = {0.0f, self->position.y - 0.5f, 0.0f};
  ground.size = {2000.0f, 1.0f, 2000.0f};
  ASSERT_TRUE(framesUntil([&] { return (wolf = visibleMonster()) != nullptr; }, 300));
  glm::vec3 at = EncounterInputLogic::mainCamera->worldToScreenPoint(wolf->attachedObject->transform().position() +
                                                                     glm::vec3(0, 2.5f, 0));
  Input::pressPointer({at.x, at.y});
  step(kFrame);
  Input::releasePointer();
  ASSERT_TRUE(ClientLogic::getClientLogicSingleton()->currentTarget);
  const std::int64_t targetUid = ClientLogic::getClientLogicSingleton()->currentTarget->UID;
  EXPECT_TRUE(ClientLogic::getClientLogicSingleton()->currentTarget->isMonster);

  // The next periodic update tells the server.
  ASSERT_TRUE(framesUntil([&] {
    std::optional<server::World::Target> target = serverTarget();
    return target && target->uid == targetUid && target->isMonster && !target->isPlayer;
  }));
}

}  // namespace
}  // namespace meridian
