#include <gtest/gtest.h>

#include <string>

#include "platform/drawing/renderer.h"
#include "platform/engine/engine.h"
#include "wire/text.h"
#include "world/world_fixture.h"

namespace meridian {
namespace {

namespace proto = server::protocol;

// A client that knows player 5 and monster 5 (the kinds have UIDs of their own) and
// monster 6, with the flame resource of the game scene.
class SpecialEffects : public testing::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    assets::registerAbilityPrefabs();
    becomeLocalPlayer(player(5, 20.0, 0.0));
    logic->handleMonsterLongData(proto::monsterLong(monster(5, -20.0, 0.0)));
    logic->handleMonsterLongData(proto::monsterLong(monster(6, 0.0, 20.0)));
    step();
  }

  // Finds by name, so it cannot tell two sets of flames apart.
  static ObjectRef flames() { return GameObject::find("FlameParticles(Clone)"); }
  static ObjectRef displayOf(const std::shared_ptr<CharacterInstance>& c) { return c->attachedObject; }
  void sfx(int kind, bool onPlayer, bool onMonster, std::int64_t uid) {
    logic->dispatch(proto::specialEffect(kind, onPlayer, onMonster, uid));
  }
};

// UID 5 belongs to both a player and a monster, so only the flags can decide between them. With
// both set, the monster is the parent.
TEST_F(SpecialEffects, FlamesFollowTheNamedCharacterAndTheMonsterWinsWhenBothAreNamed) {
  sfx(1, true, false, 5);
  ObjectRef onPlayer = flames();
  ASSERT_TRUE(onPlayer);
  EXPECT_EQ(onPlayer->transform().parent(), &displayOf(ClientLogic::getPlayerInstance(5))->transform());
  EXPECT_EQ(onPlayer->transform().localPosition(), glm::vec3(0.0f));
  GameObject::destroy(onPlayer);

  sfx(1, true, true, 5);
  ObjectRef both = flames();
  ASSERT_TRUE(both);
  EXPECT_EQ(both->transform().parent(), &displayOf(ClientLogic::getMonsterInstance(5))->transform());
  EXPECT_EQ(both->transform().localPosition(), glm::vec3(0.0f));
}

TEST_F(SpecialEffects, UnknownCharactersOrNoneLeaveTheFlamesWhereTheyAreMade) {
  for (auto [onPlayer, onMonster, uid] :
       {std::tuple{false, false, 5}, std::tuple{false, true, 99}, std::tuple{true, false, 6}}) {
    sfx(1, onPlayer, onMonster, uid);
    ObjectRef made = flames();
    ASSERT_TRUE(made) << uid;
    EXPECT_EQ(made->transform().parent(), nullptr) << uid;
    GameObject::destroy(made);
  }
}

TEST_F(SpecialEffects, OtherKindsMakeNothing) {
  const std::size_t objects = Engine::objectCount();
  sfx(2, true, false, 5);
  sfx(0, false, true, 6);
  EXPECT_EQ(Engine::objectCount(), objects);
}

TEST_F(SpecialEffects, FlagsReadInAnyCaseWithBlanksAndADigitIsAnError) {
  const std::string message = proto::specialEffect(1, false, false, 6);
  logic->dispatch(withLine(withLine(message, 2, "  fALSE "), 3, "\ttrue "));
  ASSERT_TRUE(flames());
  EXPECT_EQ(flames()->transform().parent(), &displayOf(ClientLogic::getMonsterInstance(6))->transform());
  GameObject::destroy(flames());

  for (const std::string& bad :
       {withLine(message, 3, "1"), withLine(message, 2, "0"), withLine(message, 1, "one"), firstLines(message, 4)}) {
    EXPECT_THROW(logic->dispatch(bad), text::ParseError) << bad;
  }
  EXPECT_FALSE(flames());
}

TEST_F(SpecialEffects, TheFlamesEndAndRemoveThemselves) {
  sfx(1, false, true, 6);
  ObjectRef made = flames();
  ASSERT_TRUE(made);
  ASSERT_TRUE(made->getComponent<ParticleSystem>());
  EXPECT_TRUE(made->getComponent<ParticleSystem>()->isEmitting());
  steps(15 * 6);
  EXPECT_FALSE(made);
  // The flames are a child of the monster's display object, which must outlive them.
  EXPECT_TRUE(displayOf(ClientLogic::getMonsterInstance(6)));
}

}  // namespace
}  // namespace meridian
