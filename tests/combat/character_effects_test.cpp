#include <gtest/gtest.h>

#include "assets/asset_builders.h"
#include "assets/encounter_screen_assets.h"
#include "combat/character_effect.h"
#include "combat/effect_icon_controller.h"
#include "core/client_logic.h"
#include "core/record_bounds.h"
#include "platform/engine/game_object.h"
#include "screens/encounter_interface_handler.h"
#include "support/engine_test.h"
#include "wire/text.h"

namespace meridian {
namespace {

// The blank before the first line break ends the keyword, so it has to stay. After the keyword
// line come "0", a free text line, the effectUID 900, the activeUID, the label, the type, the
// duration and the magnitude, one per line. The failing messages further down rely on this order.
std::string effectMessage(std::int64_t activeUID, const std::string& label, float duration, int type = 1,
                          float magnitude = 2.5f) {
  return "CLIENTEFEECTUPDATE \n0\nanything\n900\n" + text::formatInt(activeUID) + "\n" + label + "\n" +
         text::formatInt(type) + "\n" + text::formatFloat(duration) + "\n" + text::formatFloat(magnitude);
}

// The encounter screen and the icon resource as the scene builds them.
class CharacterEffects : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    assets::registerEncounterScreenPrefabs();
    assets::mainCamera();
    assets::buildEncounterScreen();
    step();
  }

  // A message, and the layout pass the frame loop runs after the frame's messages.
  void receive(const std::string& message) {
    logic.dispatch(message);
    ClientLogic::doRequestedEffectsIndicatorUpdate();
  }

  // Finds the record by activeUID, not by effectUID, which is 900 for all messages built by
  // effectMessage. Returns nullptr when the list has no such record.
  static std::shared_ptr<CharacterEffect> record(std::int64_t activeUID) {
    for (const auto& effect : ClientLogic::CharacterEffectList) {
      if (effect->activeUID == activeUID) return effect;
    }
    return nullptr;
  }
  // Dereferences both the record and its icon, so slotX and label, which build on it, may be
  // called only while both exist. Tests of a vanished icon look at record(uid)->icon instead.
  static GameObject& icon(std::int64_t activeUID) { return *record(activeUID)->icon; }
  static float slotX(std::int64_t activeUID) { return icon(activeUID).transform().localPosition().x; }
  static Text& label(std::int64_t activeUID) {
    return *icon(activeUID).getComponent<EffectIconController>()->effectText;
  }

  ClientLogic logic;
};

TEST_F(CharacterEffects, ANewEffectTakesTheNextSlotWithOneIcon) {
  receive(effectMessage(1, "Burning Ground", 3.0f));
  receive(effectMessage(2, "Poison", 12.7f, 3, 4.0f));
  std::shared_ptr<CharacterEffect> poison = record(2);
  ASSERT_TRUE(poison);
  EXPECT_EQ(poison->effectUID, 900);
  EXPECT_EQ(poison->AppliedEffect, CharacterEffect::EffectType::HPREGEN);
  EXPECT_EQ(poison->magnitude, 4.0f);
  EXPECT_EQ(poison->DamageType, CharacterInstance::DamageType::Error);
  EXPECT_EQ(log.count("Effect Added: Poison"), 1u);
  EXPECT_TRUE(log.contains(LogLevel::Error, "Effect Added: Burning Ground"));

  GameObject& shown = icon(2);
  EXPECT_EQ(shown.transform().parent(), &GameObject::find(assets::kLowerEncounterPanel)->transform());
  // The second slot: -470 + 64 = -406.
  EXPECT_EQ(shown.transform().localPosition(), glm::vec3(-406.0f, 128.0f, 0.0f));
  EXPECT_TRUE(shown.activeSelf());
  EXPECT_EQ(slotX(1), -470.0f);
  // The layout pass cuts 12.7 down to whole seconds rather than rounding it to 13.
  EXPECT_EQ(label(2).text, "Poison :~12S");
}

// The duration becomes the smaller of the old and the new one: 10 against 20 stays 10, then 10
// against 4 gives 4. Label, type and magnitude are overwritten even when the longer time is
// refused.
TEST_F(CharacterEffects, AnUpdateTakesAShorterTimeButNeverALongerOne) {
  receive(effectMessage(4, "Stun", 10.0f, 8));
  // The address is kept so that the end of the test can tell an updated icon from one that was
  // destroyed and made again.
  GameObject* first = &icon(4);
  receive(effectMessage(4, "Stunned", 20.0f, 9, 7.0f));
  std::shared_ptr<CharacterEffect> stun = record(4);
  EXPECT_EQ(stun->duration, 10.0f);
  EXPECT_EQ(stun->effectLabel, "Stunned");
  EXPECT_EQ(stun->AppliedEffect, CharacterEffect::EffectType::PRIMARYATTACKATHALFDMG);
  EXPECT_EQ(stun->magnitude, 7.0f);
  receive(effectMessage(4, "Stunned", 4.0f, 9));
  EXPECT_EQ(stun->duration, 4.0f);
  // Still the one record and the one icon, and no layout pass: the text is the old one.
  EXPECT_EQ(ClientLogic::CharacterEffectList.size(), 1u);
  EXPECT_EQ(&icon(4), first);
  EXPECT_EQ(log.count("Effect Added: Stun"), 1u);
  EXPECT_FALSE(log.containsPrefix("Effect Added: Stunned"));
  EXPECT_EQ(label(4).text, "Stun :~10S");
}

TEST_F(CharacterEffects, TenEffectsFillSlotsSixtyFourApart) {
  for (int i = 0; i < 10; ++i) receive(effectMessage(100 + i, "E" + std::to_string(i), 30.0f));
  for (int i = 0; i < 10; ++i) EXPECT_EQ(slotX(100 + i), -470.0f + 64.0f * static_cast<float>(i)) << i;
  // The tenth slot worked out: -470 + 9 * 64 = 106.
  EXPECT_EQ(slotX(109), 106.0f);
}

TEST_F(CharacterEffects, IconsCountDownOnlyOnceLaidOut) {
  // With the screen gone there is no handler to lay icons out. The effect still gets its record
  // and icon, but 2.5 seconds of frames take nothing off its 12.
  GameObject::destroy(GameObject::find(assets::kEncounterScreen));
  ASSERT_EQ(EncounterInterfaceHandler::getEncounterInterfaceHandlerSingleton(), nullptr);
  receive(effectMessage(5, "Regen", 12.0f));
  steps(10, 0.25);
  EXPECT_EQ(record(5)->duration, 12.0f);
  EXPECT_TRUE(record(5)->icon);

  assets::mainCamera();
  assets::buildEncounterScreen();
  // This frame comes before the layout pass and so takes no time off. Of the two quarter seconds
  // only the second counts, which gives 11.75.
  step(0.25);
  ClientLogic::doEffectsIndicatorUpdate();
  EXPECT_EQ(label(5).text, "Regen :~12S");
  step(0.25);
  EXPECT_EQ(record(5)->duration, 11.75f);
  EXPECT_EQ(label(5).text, "Regen :~11.75S");
}

TEST_F(CharacterEffects, ARunOutIconTurnsTransparentAndGoesTenSecondsLater) {
  receive(effectMessage(6, "Haste", 0.5f));
  step(1.0);
  // Taken from the record so that the exact comparisons below see the same float: -0.5 / 10 =
  // -0.05. The negative alpha is expected as it stands, without clamping.
  const float alpha = record(6)->duration / 10.0f;
  EXPECT_EQ(record(6)->duration, -0.5f);
  EXPECT_EQ(label(6).text, "Haste :~-0.50S");
  EXPECT_EQ(label(6).color.a, alpha);
  EXPECT_EQ(icon(6).getComponent<Image>()->color.a, alpha);
  EXPECT_EQ(icon(6).getComponent<EffectIconController>()->effectIcon->color.a, alpha);
  steps(9, 1.0);
  EXPECT_TRUE(record(6)->icon);  // -9.5
  step(1.0);
  EXPECT_FALSE(record(6)->icon);  // -10.5
  // Losing the icon does not remove the record; that takes a layout pass, and none has run here.
  EXPECT_EQ(ClientLogic::CharacterEffectList.size(), 1u);
}

TEST_F(CharacterEffects, AGoneIconLeavesAGapUntilTheNextLayoutRemovesItsRecord) {
  receive(effectMessage(1, "A", 30.0f));
  receive(effectMessage(2, "B", 1.0f));
  receive(effectMessage(3, "C", 30.0f));
  // B goes from 1 to -11. At exactly -10, after eleven frames, the icon is still kept, so the
  // twelfth frame is needed to lose it.
  steps(12, 1.0);
  ASSERT_FALSE(record(2)->icon);
  EXPECT_EQ(slotX(3), -342.0f);

  ClientLogic::doEffectsIndicatorUpdate();
  // C moves from the third slot, -470 + 128 = -342, to the second, because the pass drops B before
  // its slot counts.
  EXPECT_EQ(slotX(3), -406.0f);
  EXPECT_EQ(record(2), nullptr);
  EXPECT_EQ(ClientLogic::CharacterEffectList.size(), 2u);
  EXPECT_TRUE(log.contains(LogLevel::Error, "Effect removed: B"));
  // Whole seconds at the layout pass, hundredths from the icon's next frame.
  EXPECT_EQ(label(3).text, "C :~18S");
  step(0.5);
  EXPECT_EQ(label(3).text, "C :~17.50S");
}

TEST_F(CharacterEffects, AnUpdateForAGoneIconShowsItOnceMoreUntilItsRecordIsRemoved) {
  receive(effectMessage(7, "Bleed", 1.0f));
  steps(12, 1.0);
  ASSERT_FALSE(record(7)->icon);
  // Forgets the first "Effect Added: Bleed", so the counts below cover the second message alone.
  log.clear();

  // The record is still there: the update brings an icon back, which goes on its first
  // frame since the time stays below -10.
  receive(effectMessage(7, "Bleed", 30.0f));
  EXPECT_TRUE(record(7)->icon);
  // The shorter-time rule applies to run-out records too: the smaller of -11 and 30 is -11, so the
  // new 30 seconds are lost.
  EXPECT_EQ(record(7)->duration, -11.0f);
  EXPECT_EQ(log.count("Effect Added: Bleed"), 1u);
  EXPECT_FALSE(log.containsPrefix("Effect removed"));
  step(0.1);
  EXPECT_FALSE(record(7)->icon);

  // The next pass removes the record, and a later message starts the effect afresh.
  ClientLogic::doEffectsIndicatorUpdate();
  EXPECT_EQ(log.count("Effect removed: Bleed"), 1u);
  receive(effectMessage(7, "Bleed", 30.0f));
  EXPECT_EQ(record(7)->duration, 30.0f);
  step(1.0);
  EXPECT_TRUE(record(7)->icon);
}

// A layout pass removes a record only when its icon is gone and its time has run out. Effect 8
// meets the first condition alone and stays; effect 9 loses its icon in one frame at -30, meets
// both and goes.
TEST_F(CharacterEffects, ARecordWithTimeLeftIsKeptWithoutItsIcon) {
  receive(effectMessage(8, "Shield", 5.0f));
  GameObject::destroy(record(8)->icon);
  ClientLogic::doEffectsIndicatorUpdate();
  EXPECT_TRUE(record(8));
  EXPECT_FALSE(log.containsPrefix("Effect removed"));
  // A server that sends a time long run out gets no icon kept for it either.
  receive(effectMessage(9, "Old", -30.0f));
  step(0.1);
  ClientLogic::doEffectsIndicatorUpdate();
  EXPECT_EQ(record(9), nullptr);
  EXPECT_TRUE(record(8));
}

// Fields are written one by one as the lines are read, and nothing is rolled back. A new effect
// joins the list only after the whole message has been read, while a known one keeps what was set
// before the error.
TEST_F(CharacterEffects, AFailingMessageAddsNothingButKeepsTheFieldsSetBeforeIt) {
  const std::string good = effectMessage(10, "Slow", 8.0f);
  // Cuts off the last line, so the magnitude is missing.
  EXPECT_THROW(receive(good.substr(0, good.rfind('\n'))), text::ParseError);
  EXPECT_THROW(receive("CLIENTEFEECTUPDATE \nx\n\n900\n10\nSlow\n1\n8\n1"), text::ParseError);
  EXPECT_THROW(receive("CLIENTEFEECTUPDATE \n0\n\n900\n10\nSlow\n1\nlong\n1"), text::ParseError);
  EXPECT_TRUE(ClientLogic::CharacterEffectList.empty());
  EXPECT_FALSE(GameObject::find("EffectIconRoot(Clone)"));

  receive(good);
  // The magnitude is missing again, but record 10 exists by now, so the effectUID and the label
  // read before the error stick.
  EXPECT_THROW(receive("CLIENTEFEECTUPDATE \n0\n\n901\n10\nSlower\n1\n8"), text::ParseError);
  std::shared_ptr<CharacterEffect> slow = record(10);
  EXPECT_EQ(slow->effectUID, 901);
  EXPECT_EQ(slow->effectLabel, "Slower");
  EXPECT_EQ(ClientLogic::CharacterEffectList.size(), 1u);
}

TEST_F(CharacterEffects, MessagesOnlyAskForTheLayoutWhichTheFrameLoopRunsOnce) {
  logic.dispatch(effectMessage(1, "A", 30.0f));
  logic.dispatch(effectMessage(2, "B", 30.0f));
  EXPECT_TRUE(ClientLogic::effectsIndicatorUpdateRequested);
  EXPECT_FALSE(icon(2).getComponent<EffectIconController>()->ce);
  EXPECT_NE(icon(2).transform().parent(), &GameObject::find(assets::kLowerEncounterPanel)->transform());

  // Through the frame loop: the frame's messages, then one pass.
  ObjectRef holder = GameObject::create("ClientLogic");
  holder->addComponent<ClientLogic>();
  step();
  EXPECT_FALSE(ClientLogic::effectsIndicatorUpdateRequested);
  EXPECT_EQ(slotX(1), -470.0f);
  EXPECT_EQ(slotX(2), -406.0f);
  EXPECT_EQ(label(2).text, "B :~30S");
}

TEST_F(CharacterEffects, BeyondTheBoundTheEffectsToldOfLongestAgoGoWithTheirIcons) {
  constexpr std::int64_t most = records::kMostEffects;
  for (std::int64_t uid = 1; uid <= most; ++uid) receive(effectMessage(uid, "Curse", 1e30f));
  receive(effectMessage(1, "Curse", 1e30f));  // told of again
  const ObjectRef second = record(2)->icon;
  receive(effectMessage(most + 1, "Curse", 1e30f));
  ASSERT_EQ(ClientLogic::CharacterEffectList.size(), static_cast<std::size_t>(most));
  EXPECT_FALSE(record(2));
  // The row closes up at once.
  EXPECT_EQ(slotX(1), -470.0f);
  EXPECT_EQ(slotX(3), -406.0f);
  EXPECT_EQ(slotX(most + 1), -470.0f + 64.0f * static_cast<float>(most - 1));
  step();
  EXPECT_FALSE(second);
}

}  // namespace
}  // namespace meridian
