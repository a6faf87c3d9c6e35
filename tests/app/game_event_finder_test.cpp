// The notable events, found from changes of the client's records between frames and
// from the log's warnings and errors, its traces left out.

#include "app/client/game_event_finder.h"

#include <gtest/gtest.h>

#include <thread>

#include "core/client_logic.h"
#include "core/scene_names.h"
#include "items/inventory_instance.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene_manager.h"
#include "quests/active_quest_stage.h"
#include "support/engine_test.h"
#include "wire/message_forms.h"
#include "world/character_instance.h"
#include "world/world_fixture.h"

namespace meridian::app {
namespace {

using Kind = GameEvent::Kind;
using Events = std::vector<GameEvent>;

}  // namespace

// Failures show the events as text.
void PrintTo(const GameEvent& event, std::ostream* out) { *out << '"' << event.text << '"'; }

namespace {

class GameEventFinderTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    SceneManager::registerScene(assets::kEncounter, [] {});
    // It would at its start; it never starts here.
    ObjectRef object = GameObject::create("ClientLogic");
    object->markSurvivesSceneChange();
    logic = &object->addComponent<ClientLogic>();
    ClientLogic::clientLogicSingleton = logic;
  }

  static std::shared_ptr<MonsterInstance> monster(std::int64_t uid, const std::string& name, float hp) {
    auto m = std::make_shared<MonsterInstance>();
    m->UID = uid;
    m->name = name;
    m->HP = hp;
    m->isMonster = true;
    ClientLogic::ClientMonstersList.push_back(m);
    return m;
  }
  static std::shared_ptr<ItemInstance> stack(InventoryInstance& inventory, std::int64_t uid, const std::string& name,
                                             std::int32_t count) {
    auto item = std::make_shared<ItemInstance>();
    item->UID = uid;
    item->name = name;
    item->itemCount = count;
    inventory.Inventory.push_back(item);
    return item;
  }
  static std::shared_ptr<ClientLogic::ActiveQuestStage> stage(std::int64_t uid, const std::string& title) {
    auto s = std::make_shared<ClientLogic::ActiveQuestStage>("QUESTDATALONG");
    s->UID = uid;
    s->title = title;
    ClientLogic::ClientQuestList.push_back(s);
    return s;
  }

  ClientLogic* logic = nullptr;
};

TEST_F(GameEventFinderTest, EachKindFromChangesOfTheRecords) {
  GameEventFinder finder(false);
  EXPECT_EQ(finder.find(), Events{});  // no scene yet
  SceneManager::loadScene(assets::kEncounter);
  auto self = std::make_shared<PlayerInstance>();
  self->UID = 1;
  ClientLogic::ClientPlayerList = {self};
  ClientLogic::localPlayerUID = 1;
  auto rat = monster(50, "Rat", 10);
  rat->CurrentTargetUID = 1;  // it fights the player
  auto bat = monster(51, "Bat", 5);
  auto moth = monster(52, "Moth", 5);  // somebody else's fight
  auto quest = stage(7, "First steps");
  EXPECT_EQ(finder.find(), (Events{{Kind::SceneChanged, "Scene: encounter"}}));

  // What the server tells at entry is where counting starts: the level (once the
  // record has one), the inventory, a stage already completed.
  self->level = 2;
  auto inventory = std::make_shared<InventoryInstance>();
  inventory->inventoryUID = 10;
  ClientLogic::ClientInventoryList = {inventory};
  ClientLogic::localPlayerInventoryUID = 10;
  auto bread = stack(*inventory, 100, "Bread", 3);
  stage(8, "Done before")->completed = true;
  EXPECT_EQ(finder.find(), Events{});

  logic->currentTarget = bat;
  rat->HP = 0;
  bread->itemCount = 5;
  stack(*inventory, 101, "Ore", 1);
  quest->completed = true;
  self->level = 4;
  EXPECT_EQ(finder.find(), (Events{{Kind::TargetChosen, "Target: Bat (monster)"},
                                   {Kind::MonsterDefeated, "Monster defeated: Rat"},
                                   {Kind::ItemGained, "Item gained: Bread x2"},
                                   {Kind::ItemGained, "Item gained: Ore"},
                                   {Kind::QuestStageCompleted, "Quest stage completed: First steps"},
                                   {Kind::LevelGained, "Level gained: 4"}}));
  EXPECT_EQ(finder.find(), Events{});

  // The target falls, and so does a monster the player never fought; a dead one is
  // not defeated again, and a stack that shrinks or leaves is no gain.
  bat->HP = 0;
  moth->HP = 0;
  bread->itemCount = 1;
  inventory->Inventory.pop_back();
  EXPECT_EQ(finder.find(), (Events{{Kind::MonsterDefeated, "Monster defeated: Bat"}}));
  logic->currentTarget = nullptr;
  EXPECT_EQ(finder.find(), Events{});
  // The target chosen again is told again.
  logic->currentTarget = bat;
  EXPECT_EQ(finder.find(), (Events{{Kind::TargetChosen, "Target: Bat (monster)"}}));

  EXPECT_EQ(finder.totals().monstersDefeated, 2);
  EXPECT_EQ(finder.totals().itemsGained, 3);
  EXPECT_EQ(finder.totals().questStagesCompleted, 1);
  EXPECT_EQ(finder.totals().levelsGained, 2);
}

TEST_F(GameEventFinderTest, ADespawnedMonsterIsForgottenAndAnotherCharacterStartsItsLevelAfresh) {
  GameEventFinder finder(false);
  auto self = std::make_shared<PlayerInstance>();
  self->UID = 1;
  self->level = 3;
  ClientLogic::ClientPlayerList = {self};
  ClientLogic::localPlayerUID = 1;
  auto wolf = monster(60, "Wolf", 8);
  logic->currentTarget = wolf;
  finder.find();
  logic->currentTarget = nullptr;
  ClientLogic::ClientMonstersList.clear();
  finder.find();
  // Back in view it is a new sighting: its fall, unfought since, is not the player's.
  monster(60, "Wolf", 8);
  finder.find();
  ClientLogic::ClientMonstersList.back()->HP = 0;

  auto other = std::make_shared<PlayerInstance>();
  other->UID = 2;
  other->level = 9;
  ClientLogic::ClientPlayerList = {other};
  ClientLogic::localPlayerUID = 2;
  EXPECT_EQ(finder.find(), Events{});
  EXPECT_EQ(finder.totals().monstersDefeated, 0);
  EXPECT_EQ(finder.totals().levelsGained, 0);
}

TEST_F(GameEventFinderTest, ThePlayersOwnFallAndRisingAgain) {
  GameEventFinder finder(false);
  auto self = std::make_shared<PlayerInstance>();
  self->UID = 1;
  ClientLogic::ClientPlayerList = {self};
  ClientLogic::localPlayerUID = 1;
  const Events none, defeated{{Kind::PlayerDefeated, "You were defeated"}},
      revived{{Kind::PlayerRevived, "You are back on your feet"}};
  struct Case {
    std::int32_t level;
    float hp;
    const Events& events;
  };
  // A record not read through yet (no level), then entering the game fallen: no
  // defeat; a little health is standing, and one that is down stays down below 0.
  const Case cases[] = {
      {0, 0, none}, {3, 0, none},  {3, 40, revived},  {3, 0.5f, none},  {3, 0, defeated},
      {3, 0, none}, {3, -2, none}, {3, 100, revived}, {3, 0, defeated},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    self->level = cases[i].level;
    self->HP = cases[i].hp;
    EXPECT_EQ(finder.find(), cases[i].events) << "case " << i;
  }
  EXPECT_EQ(finder.totals().playerDefeats, 2);

  // Another character is watched afresh: fallen at first sight is where it starts.
  auto other = std::make_shared<PlayerInstance>();
  other->UID = 2;
  other->level = 5;
  ClientLogic::ClientPlayerList = {other};
  ClientLogic::localPlayerUID = 2;
  EXPECT_EQ(finder.find(), none);
  other->HP = 10;
  EXPECT_EQ(finder.find(), revived);
  EXPECT_EQ(finder.totals().playerDefeats, 2);
}

// The records as the handlers and the frames leave them, from the server's own messages.
class GameEventFinderInPlay : public testing::WorldTest {};

TEST_F(GameEventFinderInPlay, AMonsterWithoutLootFallingIsADefeatADespawnedOneIsNot) {
  namespace proto = server::protocol;
  GameEventFinder finder(false);
  becomeLocalPlayer(player(1));
  proto::MonsterLong wolf = monster(5), toad = monster(6);
  toad.name = "Toad";
  toad.targetUid = 1;
  for (const proto::MonsterLong& m : {wolf, toad}) {
    logic->handleMonsterLongData(proto::monsterLong(m));
    logic->handleMonsterLongData(proto::monsterLong(m));
  }
  step();
  logic->currentTarget = ClientLogic::getMonsterInstance(5);
  finder.find();

  // The killing blow and the toad's despawn are read in one frame; the frame's own
  // updates follow, then the finder looks.
  logic->handleMonsterDamageNotification(proto::monsterDamage(5, 40.0f));
  logic->handleMonsterDespawnedData(proto::monsterDespawned(6));
  step();
  EXPECT_EQ(finder.find(), (Events{{Kind::MonsterDefeated, "Monster defeated: Wolf"}}));
  step();
  EXPECT_TRUE(ClientLogic::ClientMonstersList.empty()) << "the fallen wolf is cleared away";
  EXPECT_EQ(finder.find(), Events{});
  EXPECT_EQ(finder.totals().monstersDefeated, 1);
}

TEST_F(GameEventFinderTest, EachRefusalOfALoginOrANewAccountIsTold) {
  GameEventFinder finder(false);
  finder.find();
  const auto refuse = [](std::string_view keyword) {
    ClientLogic::lastEntryRefusal = std::string(keyword);
    ++ClientLogic::entryRefusals;
  };
  const std::pair<std::string_view, std::string> cases[] = {
      {wire::keyword::kLoginFailed, "Login refused: wrong user name or password"},
      // The same again is told again: the person tried again.
      {wire::keyword::kLoginFailed, "Login refused: wrong user name or password"},
      {wire::keyword::kAccountCreateFailInUse, std::string(kAccountNameTaken)},
      {wire::keyword::kAccountCreateFailWtf, "No new account: the server refused it"},
  };
  for (const auto& [keyword, text] : cases) {
    refuse(keyword);
    EXPECT_EQ(finder.find(), (Events{{Kind::EntryRefused, text}})) << keyword;
  }
  EXPECT_EQ(finder.find(), Events{});
}

TEST_F(GameEventFinderTest, WarningsAndErrorsOfTheLogButNotItsTraces) {
  GameEventFinder quiet(false);
  GameEventFinder finder(true);
  Log::info("Got Packet: PING");
  Log::warning("careful");
  Log::errorTrace("Quest Updated");
  std::thread([] { Log::error("Network Error:refused"); }).join();
  EXPECT_EQ(finder.find(),
            (Events{{Kind::Warning, "Warning: careful"}, {Kind::Error, "Error: Network Error:refused"}}));
  EXPECT_EQ(quiet.find(), Events{});

  for (std::size_t i = 0; i < GameEventFinder::kMaxWaitingLogLines + 5; ++i) Log::warning("again");
  const Events many = finder.find();
  ASSERT_EQ(many.size(), GameEventFinder::kMaxWaitingLogLines + 1);
  EXPECT_EQ(many.back(), (GameEvent{Kind::Warning, "Warning: 5 more warnings and errors are in the log only"}));
  EXPECT_EQ(finder.find(), Events{});
}

}  // namespace
}  // namespace meridian::app
