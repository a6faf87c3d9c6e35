// The autoplayer in the whole client, in this process: the game scene entered as
// after a login, the server's messages fed to the receive queue in the server's own
// forms, and frames as the application runs them (the player acts, then the engine
// steps). What it does shows in the commands the client sends and in the scene.

#include "app/client/autoplay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "assets/encounter_screen_assets.h"
#include "assets/inventory_assets.h"
#include "core/client_logic.h"
#include "entry/entry_fixture.h"
#include "location/location_tracking.h"
#include "platform/engine/input.h"
#include "server/protocol/messages.h"
#include "wire/text.h"
#include "world/character_instance.h"

namespace meridian::app {
namespace {

namespace proto = server::protocol;

constexpr std::int64_t kSelf = 42;
constexpr std::int64_t kInventory = 7;

class AutoplayTest : public testing::SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    enter(assets::kMainMenu);
    receive("LCLWC \nx\n" + std::to_string(kSelf) + "\n" + std::to_string(kInventory));
    // Into the game; the first position report fixes the local frame's origin.
    for (int i = 0; i < 100 && !LocationTracking::startingLocationSent; ++i) frame();
    ASSERT_EQ(SceneManager::activeSceneName(), assets::kEncounter);
    ASSERT_TRUE(LocationTracking::startingLocationSent);
    self = ownPlayer();
    receive(proto::playerShort(self));
    frames(2);
    ASSERT_TRUE(ClientLogic::getLocalPlayerReference());
  }

  void frame() {
    autoplayer.act();
    step();
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  // Frames until `done`, at most `limit`; the number of frames it took, or -1.
  template <class Done>
  int framesUntil(Done done, int limit = 600) {
    for (int i = 1; i <= limit; ++i) {
      frame();
      if (done()) return i;
    }
    return -1;
  }

  static proto::PlayerShort ownPlayer() {
    proto::PlayerShort p;
    p.uid = kSelf;
    p.name = "Cartographer";
    p.latitude = LocationTracking::startingLatitude;
    p.longitude = LocationTracking::startingLongitude;
    p.hp = p.maxHp = 155;
    p.mp = p.maxMp = 103;
    p.sp = p.maxSp = 103;
    p.level = 1;
    p.nextLevelXp = 100;
    p.strength = p.agility = p.mind = p.vitality = 10;
    p.inventoryUid = kInventory;
    return p;
  }
  // A monster `east` and `north` metres from the origin, where the player stands.
  static proto::MonsterLong monster(std::int64_t uid, const std::string& name, double east, double north) {
    proto::MonsterLong m;
    m.uid = uid;
    m.name = name;
    m.state = "idle";
    m.latitude = LocationTracking::startingLatitude + north / 110000.0;
    m.longitude = LocationTracking::startingLongitude + east / 110000.0;
    m.hp = m.maxHp = 40;
    m.mp = m.maxMp = 10;
    m.sp = m.maxSp = 20;
    return m;
  }
  static void receive(const proto::MonsterLong& m) { SceneTest::receive(proto::monsterLong(m)); }
  using SceneTest::receive;

  std::shared_ptr<CharacterInstance> target() const { return ClientLogic::getClientLogicSingleton()->currentTarget; }
  // Metres from the phone to a point of the local frame.
  double phoneDistanceTo(double east, double north) const {
    const LocationSample at = location->lastData();
    LocationTracking::LocalPoint p = LocationTracking::toLocalFrame(at.latitude, at.longitude);
    return std::hypot(p.x - east, p.z - north);
  }
  // The autoplayer's notices so far, for failure messages.
  std::string notices() const {
    std::string out;
    for (const LogLine& line : log.lines()) {
      if (line.text.starts_with("Autoplay: ")) out += line.text + "\n";
    }
    return out;
  }
  static std::vector<std::string> sentStartingWith(const std::string& keyword) {
    std::vector<std::string> found;
    for (const std::string& t : sent()) {
      if (t.starts_with(keyword)) found.push_back(t);
    }
    return found;
  }

  proto::PlayerShort self;
  Autoplayer autoplayer;
};

TEST_F(AutoplayTest, TapsTheNearestMonsterItCanTapAndLetsThePointerGo) {
  // The nearest stands in the bottom fifth of the screen, where taps select nothing.
  receive(monster(2000000000001, "Marsh Toad", 0, -30));
  proto::MonsterLong wolf = monster(2000000000002, "Grey Wolf", 20, 22);
  receive(wolf);
  receive(monster(2000000000003, "Moss Golem", -35, 30));
  ASSERT_GT(framesUntil([] { return Input::pointerHeld(); }), 0);
  // The client's own tap handling made the choice in that frame.
  ASSERT_TRUE(target());
  EXPECT_EQ(target()->UID, wolf.uid);
  EXPECT_TRUE(target()->isMonster);
  frame();
  EXPECT_FALSE(Input::pointerHeld());
  EXPECT_TRUE(log.contains(LogLevel::Info, "Autoplay: target chosen: Grey Wolf, 29 m away")) << notices();
  // The server hears of it with the next periodic report.
  EXPECT_GT(framesUntil([] { return !sentStartingWith("PLAYERTARGETSELECT 2000000000002 ").empty(); }, 30), 0);

  // Once it is down, the next nearest that can be tapped is.
  wolf.hp = 0;
  wolf.dead = true;
  wolf.state = "dead";
  receive(wolf);
  EXPECT_GT(framesUntil([this] { return target() && target()->UID == 2000000000003; }, 60), 0);
  EXPECT_TRUE(log.contains(LogLevel::Info, "Autoplay: Grey Wolf is gone; looking for the next monster")) << notices();
}

TEST_F(AutoplayTest, ItsNoticesCarryTheServersNamesEscaped) {
  receive(monster(2000000000002, "Grey\x1b[2J\x07Wolf", 20, 22));
  ASSERT_GT(framesUntil([] { return Input::pointerHeld(); }), 0);
  frame();
  EXPECT_TRUE(log.contains(LogLevel::Info, "Autoplay: target chosen: Grey\\x1B[2J\\x07Wolf, 29 m away")) << notices();
}

TEST_F(AutoplayTest, WalksThePhoneToItsTargetAtAPersonsPaceAndStopsWithinReach) {
  receive(monster(2000000000004, "Moss Golem", 50, 25));
  ASSERT_GT(framesUntil([this] { return target() != nullptr; }), 0);
  // Far beyond every ability's reach it jogs, no faster (the sample's single-precision
  // degrees blur the phone by half a metre).
  const double before = phoneDistanceTo(50, 25);
  frames(15);
  const double jogged = before - phoneDistanceTo(50, 25);
  EXPECT_GT(jogged, 2.0);
  EXPECT_LT(jogged, Autoplayer::kJoggingPace + 1.0);
  // It stops at its share of the longest reach of the abilities ready: the fire bolt's 35 m.
  ASSERT_GT(framesUntil([this] { return log.containsPrefix("Autoplay: in reach of Moss Golem"); }, 300), 0)
      << notices();
  const double stopped = phoneDistanceTo(50, 25);
  EXPECT_NEAR(stopped, 35.0 * Autoplayer::kReachShare, 0.6);
  frames(30);
  EXPECT_NEAR(phoneDistanceTo(50, 25), stopped, 1e-6);
  // The client tells the server where the phone went (in degrees of seven digits):
  // some 14 m north and 28 m east of where it started.
  std::vector<std::string> reports = sentStartingWith("LOCATION ");
  ASSERT_FALSE(reports.empty());
  std::vector<std::string_view> values = text::split(reports.back(), ' ');
  const LocationSample at = location->lastData();
  EXPECT_NEAR(text::parseDouble(values.at(1)), at.latitude, 1e-5);
  EXPECT_NEAR(text::parseDouble(values.at(2)), at.longitude, 1e-5);
  EXPECT_GT(at.latitude - LocationTracking::startingLatitude, 12.0 / 110000.0);
  EXPECT_GT(at.longitude - LocationTracking::startingLongitude, 26.0 / 110000.0);
}

TEST_F(AutoplayTest, PressesOnlyAbilityButtonsThatCanBePressedAndAtAPersonsPace) {
  proto::MonsterLong wolf = monster(2000000000005, "Grey Wolf", 15, 15);
  receive(wolf);
  ASSERT_GT(framesUntil([this] { return target() != nullptr; }), 0);
  // The server puts the target 21 m away: only the fire bolt (35 m) and the frost
  // lance (30 m) reach; the strike (12 m) and the second wind (20 m) stay unpressable.
  self.targetUid = wolf.uid;
  self.targetIsMonster = true;
  self.targetDistance = 21.0f;
  receive(proto::playerShort(self));
  std::vector<int> sentAt;
  for (int i = 0; i < 60; ++i) {
    const std::size_t before = sentStartingWith("PLAYERDOATTACK").size();
    frame();
    if (sentStartingWith("PLAYERDOATTACK").size() > before) sentAt.push_back(i);
  }
  EXPECT_EQ(sentStartingWith("PLAYERDOATTACK"),
            (std::vector<std::string>{"PLAYERDOATTACK 2000000000005 False 1 False True ",
                                      "PLAYERDOATTACK 2000000000005 False 2 False True "}))
      << notices();
  ASSERT_EQ(sentAt.size(), 2u);
  EXPECT_GE(sentAt[1] - sentAt[0], Autoplayer::kFramesBetweenActions);
  EXPECT_TRUE(log.contains(LogLevel::Info, "Autoplay: ability 1 used on Grey Wolf, 21 m away")) << notices();
}

TEST_F(AutoplayTest, SpendsTheFivePointsWhenTheLevelUpButtonShowsThenWaitsForTheNewLevel) {
  self.xp = 150;
  receive(proto::playerShort(self));
  const int took = framesUntil([] { return !sentStartingWith("LEVELMEPLEASE").empty(); }, 200);
  ASSERT_GT(took, 0) << notices();
  // Strength twice, vitality, mind and agility once: the new totals go out.
  EXPECT_EQ(sentStartingWith("LEVELMEPLEASE"), std::vector<std::string>{"LEVELMEPLEASE  12 11 11 11 "});
  // The button, five points and the apply button, each a press of its own.
  EXPECT_GE(took, 6 * Autoplayer::kFramesBetweenActions);
  EXPECT_FALSE(GameObject::find(assets::kLevelUpScreen));

  // The button shows again until the server's report brings the level; nothing more is asked.
  frames(60);
  EXPECT_EQ(sentStartingWith("LEVELMEPLEASE").size(), 1u);
  self.level = 2;
  self.xp = 400;
  self.nextLevelXp = 300;
  self.strength = 12;
  self.agility = self.mind = self.vitality = 11;
  receive(proto::playerShort(self));
  ASSERT_GT(framesUntil([] { return sentStartingWith("LEVELMEPLEASE").size() == 2; }, 200), 0) << notices();
  EXPECT_EQ(sentStartingWith("LEVELMEPLEASE").back(), "LEVELMEPLEASE  14 12 12 12 ");
}

TEST_F(AutoplayTest, LooksThroughTheInventoryNowAndThenAndClosesItAgain) {
  receive(proto::itemLong({1, kInventory, 1, "Rusty Sword", "Weapon", true}));
  receive(proto::itemLong({2, kInventory, 3, "Traveller's Bread", "Consumable", false}));
  proto::Inventory inventory;
  inventory.uid = kInventory;
  inventory.ownedByPlayer = true;
  inventory.owningPlayerUid = kSelf;
  inventory.stacks = {1, 2};
  receive(proto::inventoryLong(inventory));
  const int frameRate = 15;
  const int opened = framesUntil([] { return static_cast<bool>(GameObject::find(assets::kInventoryPanel)); },
                                 (static_cast<int>(Autoplayer::kFirstInventoryLook) + 5) * frameRate);
  ASSERT_GT(opened, 0);
  EXPECT_GT(opened, static_cast<int>(Autoplayer::kFirstInventoryLook - 2) * frameRate);
  ASSERT_GT(framesUntil([] { return !GameObject::find(assets::kInventoryPanel); }, 60), 0) << notices();
  EXPECT_TRUE(log.contains(LogLevel::Info, "Autoplay: inventory page 2: nothing")) << notices();
  EXPECT_TRUE(log.contains(LogLevel::Info, "Autoplay: inventory page 1: (Equipped) Rusty Sword, 3 Traveller's Bread"))
      << notices();
}

}  // namespace
}  // namespace meridian::app
