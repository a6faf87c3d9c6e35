// What the window says on its own clock: the second Escape it asks for, and the
// game's events as notices that fade.

#include "app/client/window_notices.h"

#include <gtest/gtest.h>

namespace meridian::app {
namespace {

TEST(EscapeConfirmation, ABackPressWithNothingOpenNeedsASecondEscapeWithinTwoSeconds) {
  EscapeConfirmation escape;
  EXPECT_FALSE(escape.asking(10.0));
  EXPECT_FALSE(escape.press(10.0, false));
  EXPECT_TRUE(escape.asking(10.0));
  EXPECT_TRUE(escape.asking(11.9));
  EXPECT_TRUE(escape.press(11.9, false));
  // Answered: the next Escape asks again.
  EXPECT_FALSE(escape.asking(11.9));
  EXPECT_FALSE(escape.press(12.0, false));

  // Too late: the second is a first again.
  EXPECT_FALSE(escape.asking(14.0));
  EXPECT_FALSE(escape.press(14.0, false));
  EXPECT_TRUE(escape.press(14.5, false));
}

TEST(EscapeConfirmation, APanelClosesAtOnceAndIsNotTheFirstOfTwo) {
  EscapeConfirmation escape;
  EXPECT_TRUE(escape.press(1.0, true));
  EXPECT_FALSE(escape.press(1.5, false));
  // Asking, then a panel opens and Escape closes it: that press does not count.
  EXPECT_TRUE(escape.press(2.0, true));
  EXPECT_FALSE(escape.asking(2.0));
  EXPECT_FALSE(escape.press(2.5, false));
}

TEST(WindowNotices, StayAFewSecondsFadeAtTheEndAndKeepTheNewestFew) {
  WindowNotices notices;
  notices.add("Target: Rat (monster)", 0.0);
  notices.add("Monster defeated: Rat", 1.0);
  using Shown = WindowNotices::Shown;
  EXPECT_EQ(notices.at(2.0), (std::vector<Shown>{{"Target: Rat (monster)", 1.0f}, {"Monster defeated: Rat", 1.0f}}));
  // The first is half way through its fade.
  std::vector<Shown> fading = notices.at(WindowNotices::kShown - WindowNotices::kFade / 2);
  ASSERT_EQ(fading.size(), 2u);
  EXPECT_FLOAT_EQ(fading[0].opacity, 0.5f);
  EXPECT_FLOAT_EQ(fading[1].opacity, 1.0f);
  EXPECT_EQ(notices.at(WindowNotices::kShown), (std::vector<Shown>{{"Monster defeated: Rat", 1.0f}}));
  EXPECT_TRUE(notices.at(1.0 + WindowNotices::kShown).empty());

  for (int i = 0; i < 6; ++i) notices.add("Item gained: Coin x" + std::to_string(i + 2), 10.0);
  std::vector<Shown> many = notices.at(10.0);
  ASSERT_EQ(many.size(), WindowNotices::kMost);
  EXPECT_EQ(many.front().text, "Item gained: Coin x4");
  EXPECT_EQ(many.back().text, "Item gained: Coin x7");
}

TEST(WindowNotices, TellTheGamesEventsButNotTheSceneOrTheLog) {
  using Kind = GameEvent::Kind;
  for (Kind kind :
       {Kind::TargetChosen, Kind::MonsterDefeated, Kind::ItemGained, Kind::QuestStageCompleted, Kind::LevelGained}) {
    EXPECT_TRUE(shownInWindow({kind, "x"})) << static_cast<int>(kind);
  }
  for (Kind kind : {Kind::SceneChanged, Kind::Warning, Kind::Error}) {
    EXPECT_FALSE(shownInWindow({kind, "x"})) << static_cast<int>(kind);
  }
}

}  // namespace
}  // namespace meridian::app
