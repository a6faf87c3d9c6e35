#include "screens/encounter_interface_handler.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "assets/asset_builders.h"
#include "assets/encounter_screen_assets.h"
#include "core/client_logic.h"
#include "location/location_tracking.h"
#include "platform/device/compass.h"
#include "platform/drawing/renderer.h"
#include "platform/engine/game_object.h"
#include "support/engine_test.h"
#include "world/character_instance.h"

namespace meridian {
namespace {

// The encounter screen as the scene builds it, with the player's own record.
class EncounterScreenTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    assets::mainCamera();
    assets::buildEncounterScreen();
    // The screen looks its record up in ClientPlayerList by this id, so the id and a record with
    // the same UID must both be there before the frame at the end.
    ClientLogic::localPlayerUID = 5;
    own = addPlayer(5);
    LocationTracking::lastDirection = &compass;
    step();
  }

  static std::shared_ptr<PlayerInstance> addPlayer(std::int64_t uid) {
    auto player = std::make_shared<PlayerInstance>();
    player->UID = uid;
    // A start at 3 makes the codes 2, 4 and 1 in the switch test real changes, and a code still at
    // 3 shows that nothing wrote it.
    player->colorInt = 3;
    ClientLogic::ClientPlayerList.push_back(player);
    return player;
  }

  template <class T>
  static T& find(const char* name) {
    ObjectRef object = GameObject::find(name);
    if (!object) throw std::runtime_error(std::string("no object ") + name);
    return *object->getComponent<T>();
  }
  static const std::string& text(const char* name) { return find<Text>(name).text; }
  static Toggle& toggle(const char* name) { return find<Toggle>(name); }
  static EncounterInterfaceHandler& screen() {
    return *EncounterInterfaceHandler::getEncounterInterfaceHandlerSingleton();
  }

  std::shared_ptr<PlayerInstance> own;
  FixedCompass compass;
};

TEST_F(EncounterScreenTest, TextsAndBarsShowTheOwnRecordTruncated) {
  struct Case {
    float current, maximum;
    const char* shown;
    float fill;
  };
  for (const Case& c :
       {Case{57.9f, 100.0f, "57/100", 0.579f}, Case{12.0f, 0.0f, "12/0", 1.0f}, Case{0.5f, 0.0f, "0/0", 0.5f},
        Case{150.0f, 100.0f, "150/100", 1.0f}, Case{-3.7f, 10.9f, "-3/10", -3.7f / 10.9f}}) {
    own->HP = own->MP = own->SP = c.current;
    own->MAXHP = own->MAXMP = own->MAXSP = c.maximum;
    step();
    for (const char* name : {assets::kPlayerHP, assets::kPlayerMP, assets::kPlayerSP}) {
      EXPECT_EQ(text(name), c.shown) << name;
    }
    for (const auto& bar : {screen().HPBar, screen().MPBar, screen().SPBar}) {
      EXPECT_FLOAT_EQ(bar->value, c.fill) << c.shown;
    }
  }
  own->XP = 7;
  own->nextLevelXP = 20;
  own->level = 3;
  step();
  EXPECT_EQ(text(assets::kPlayerXP), "7/20  Level: 3");
  EXPECT_FLOAT_EQ(screen().XPBar->value, 0.35f);
  // The texts are formatted again only when a figure changed, any one of them.
  step();
  own->level = 4;
  step();
  EXPECT_EQ(text(assets::kPlayerXP), "7/20  Level: 4");
}

TEST_F(EncounterScreenTest, LevelUpButtonShowsOnlyForMoreExperienceThanTheNextLevelNeeds) {
  // Taken from the handler's field because GameObject::find does not return a hidden object.
  Button& button = *screen().levelUpButton;
  own->nextLevelXP = 100;
  // Equality is not enough: 100 of 100 keeps the button hidden. The 99 comes after the 101 so that
  // the button also has to disappear again.
  for (auto [xp, shown] : {std::pair{100, false}, std::pair{101, true}, std::pair{99, false}}) {
    own->XP = xp;
    step();
    EXPECT_EQ(button.gameObject().activeSelf(), shown) << xp;
    EXPECT_EQ(button.enabled(), shown) << xp;
    EXPECT_EQ(button.interactable, shown) << xp;
  }
}

TEST_F(EncounterScreenTest, FactionSwitchesExcludeEachOtherAndSetTheCodeNextFrame) {
  toggle(assets::kFactionRed).setIsOn(true);
  step();
  EXPECT_EQ(own->colorInt, 2);
  // The listener turns Red off at once; the code follows in the frame.
  toggle(assets::kFactionBlue).setIsOn(true);
  EXPECT_FALSE(toggle(assets::kFactionRed).isOn());
  EXPECT_EQ(own->colorInt, 2);
  step();
  EXPECT_EQ(own->colorInt, 4);
  EXPECT_TRUE(toggle(assets::kFactionBlue).isOn());

  // Several on without their listeners: the first in the order None, Red, Yellow, Blue wins.
  toggle(assets::kFactionNone).setIsOnWithoutNotify(true);
  // Blue is still on from the step before, so None, Yellow and Blue compete here. None comes first
  // and gives code 1, and the frame itself must switch the losers off because no listener ran.
  toggle(assets::kFactionYellow).setIsOnWithoutNotify(true);
  step();
  EXPECT_EQ(own->colorInt, 1);
  for (const char* name : {assets::kFactionRed, assets::kFactionYellow, assets::kFactionBlue}) {
    EXPECT_FALSE(toggle(name).isOn()) << name;
  }
}

TEST_F(EncounterScreenTest, WithoutTheOwnRecordEverythingKeepsItsLastStateButTheSwitches) {
  own->HP = 40.0f;
  own->MAXHP = 50.0f;
  own->XP = 11;
  own->nextLevelXP = 10;
  // 50 is under the warning limit, so the line is off when the record goes away; the 500 set later
  // would turn it on if the check still ran.
  LocationTracking::averageAccuracy = 50.0f;
  step();
  ASSERT_EQ(text(assets::kPlayerHP), "40/50");
  ASSERT_TRUE(screen().levelUpButton->gameObject().activeSelf());

  // No record has UID 6: both records in the list carry 5. The new HP and XP must therefore not
  // reach the screen, which keeps 40/50, a fill of 0.8 and the button earned with 11 of 10.
  ClientLogic::localPlayerUID = 6;
  std::shared_ptr<PlayerInstance> other = addPlayer(5);
  own->HP = 1.0f;
  own->XP = 0;
  LocationTracking::averageAccuracy = 500.0f;
  toggle(assets::kFactionYellow).setIsOn(true);
  // Red's listener still turns Yellow off, but without an own record no frame turns the choice
  // into code 2.
  toggle(assets::kFactionRed).setIsOn(true);
  step();
  EXPECT_EQ(text(assets::kPlayerHP), "40/50");
  EXPECT_FLOAT_EQ(screen().HPBar->value, 0.8f);
  EXPECT_TRUE(screen().levelUpButton->gameObject().activeSelf());
  EXPECT_FALSE(screen().DebugGPSAccuracy->enabled());
  EXPECT_FALSE(toggle(assets::kFactionYellow).isOn());
  EXPECT_EQ(own->colorInt, 3);
  EXPECT_EQ(other->colorInt, 3);
}

TEST_F(EncounterScreenTest, AccuracyWarningsAboveOneHundredMetresAndWithoutACompass) {
  struct Case {
    float accuracy;
    bool hasCompass;
    bool warns;
    const char* shown;
  };
  const char* before = "Location not enabled!?";
  for (const Case& c : {Case{100.0f, true, false, before},
                        Case{100.0f, false, false, "Warning! Compass null and GPS Inaccuracy (Meters): 100"},
                        Case{100.25f, true, true, "Warning! GPS Inaccuracy (Meters): 100.25"},
                        Case{1234.567f, false, true, "Warning! Compass null and GPS Inaccuracy (Meters): 1234.567"}}) {
    Text& line = *screen().DebugGPSAccuracy;
    line.text = before;
    line.setEnabled(!c.warns);
    LocationTracking::averageAccuracy = c.accuracy;
    LocationTracking::lastDirection = c.hasCompass ? &compass : nullptr;
    step();
    EXPECT_EQ(line.enabled(), c.warns) << c.accuracy << " " << c.hasCompass;
    EXPECT_EQ(line.text, c.shown);
  }
  // With the figures unchanged the line is written again only after another area wrote it.
  Text& line = *screen().DebugGPSAccuracy;
  const std::string warning = line.text;
  step();
  EXPECT_EQ(line.text, warning);
  line.text = before;
  step();
  EXPECT_EQ(line.text, warning);
}

TEST_F(EncounterScreenTest, SelectionRenderingLeavesTheSelectionAlone) {
  ObjectRef selected = GameObject::create("Selected");
  selected->transform().setPosition({1.0f, 2.0f, 3.0f});
  screen().handleSelectionRendering(selected);
  EXPECT_TRUE(selected);
  EXPECT_EQ(selected->transform().position(), glm::vec3(1.0f, 2.0f, 3.0f));
  EXPECT_TRUE(selected->activeSelf());
}

class DemoBar : public testing::EngineTest {
 protected:
  DemoBarAnimator& makeBar(bool withRenderer, bool withImage) {
    ObjectRef object = GameObject::create("HPBar");
    if (withRenderer) renderer = &object->addComponent<Renderer>();
    if (withImage) image = &object->addComponent<Image>();
    DemoBarAnimator& bar = object->addComponent<DemoBarAnimator>();
    // A frame of no length lets the components start without using up any of the second that the
    // bar waits.
    step(0.0);
    return bar;
  }
  Renderer* renderer = nullptr;
  Image* image = nullptr;
};

TEST_F(DemoBar, FillFollowsTheValueOnceASecondAndTheBandShrinks) {
  DemoBarAnimator& bar = makeBar(false, true);
  bar.value = 0.25f;
  std::vector<float> fills;
  for (int frame = 1; frame <= 16; ++frame) {
    step(1.0 / 15.0);
    fills.push_back(image->material.getFloat("_Fill"));
  }
  // The fifteenth frame of 1/15 s takes the value; at that frame time the band is
  // gone before it is ever drawn.
  EXPECT_EQ(std::count(fills.begin(), fills.begin() + 14, 0.5f), 14);
  EXPECT_EQ(fills[14], 0.25f);
  EXPECT_EQ(image->material.getFloat("_Delta"), 0.0f);
  EXPECT_TRUE(image->material.hasFloat("_Delta"));

  // A slower dampening shows the band: the negative of the lost amount, halved each frame.
  bar.changeSpeed = 1.0f;
  // At this rate 8 × 0.0625 = 0.5 of the band goes in a frame. The lost 0.125 is halved in the
  // very frame that takes the value, so it is first drawn as -0.0625. These are powers of two, so
  // exact comparison holds.
  bar.dampening = 8.0f;
  bar.timeout = 0.0f;
  bar.value = 0.125f;
  step(0.0625);
  EXPECT_EQ(image->material.getFloat("_Fill"), 0.25f);
  step(0.0625);
  EXPECT_EQ(image->material.getFloat("_Fill"), 0.125f);
  EXPECT_EQ(image->material.getFloat("_Delta"), -0.0625f);
  step(0.0625);
  EXPECT_EQ(image->material.getFloat("_Delta"), -0.03125f);
}

TEST_F(DemoBar, DrawsThroughTheRendererBeforeThePictureAndWarnsWithNeither) {
  makeBar(true, true);
  step(0.5);
  EXPECT_TRUE(renderer->material.hasFloat("_Fill"));
  EXPECT_FALSE(image->material.hasFloat("_Fill"));

  DemoBarAnimator& bare = makeBar(false, false);
  EXPECT_TRUE(log.contains(LogLevel::Warning, "No Renderer or Image attached to HPBar"));
  bare.value = 1.0f;
  // Ten seconds are ample for the value to be taken: the bar keeps its target up to date even with
  // no material to draw on.
  steps(20, 0.5);
  EXPECT_EQ(bare.fillTarget, 1.0f);
  EXPECT_EQ(bare.mat, nullptr);
}

}  // namespace
}  // namespace meridian
