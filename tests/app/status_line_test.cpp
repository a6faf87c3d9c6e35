// The status line and the summary: what they say, and how a terminal is given them.

#include "app/client/status_line.h"

#include <gtest/gtest.h>

#include "app/client/run_summary.h"
#include "app/client/terminal_text.h"
#include "core/client_logic.h"
#include "core/scene_names.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene_manager.h"
#include "support/engine_test.h"
#include "world/character_instance.h"

namespace meridian::app {
namespace {

StatusLine playing() {
  StatusLine line;
  line.scene = assets::kEncounter;
  line.connection = "Connected";
  line.player = StatusLine::Points{80.9f, 100, 20, 20, 45, 50, 2, 150, 400};
  line.monsters = 12;
  line.players = 1;
  line.target = StatusLine::Target{"Rat", 3, 10};
  line.messagesInPerSecond = 14.4;
  line.messagesOutPerSecond = 2.5;
  line.framesPerSecond = 15.1;
  return line;
}

TEST(StatusLine, SaysHowTheGameGoes) {
  EXPECT_EQ(playing().text(),
            "in the world | Connected | HP 80/100 MP 20/20 SP 45/50 | Lv 2 XP 150/400 | 12 monsters 1 player | "
            "target Rat HP 3/10 | in 14/s out 2/s | 15 fps");
  StatusLine menu;
  menu.scene = assets::kMainMenu;
  menu.connection = "Connecting to the server...";
  menu.framesPerSecond = 15;
  EXPECT_EQ(menu.text(), "main menu | Connecting to the server... | in 0/s out 0/s | 15 fps");
  StatusLine noFix = playing();
  noFix.location = "waiting for a position fix";
  EXPECT_TRUE(noFix.text().starts_with("in the world | Connected | waiting for a position fix | HP 80/100 "))
      << noFix.text();
  // A name from the server cannot steer the terminal.
  StatusLine hostile = playing();
  hostile.target->name = "\x1b]0;owned\x07Rat";
  EXPECT_NE(hostile.text().find("target ?]0;owned?Rat HP"), std::string::npos) << hostile.text();
}

TEST(StatusLine, ScenesAsAPlayerReadsThemAndNoPointsBelowZero) {
  struct Case {
    std::string scene;
    const char* shown;
  };
  for (const Case& c : {Case{"", "starting"}, Case{assets::kMainMenu, "main menu"},
                        Case{assets::kCharacterSelect, "character selection"}, Case{assets::kEncounter, "in the world"},
                        Case{"Credits", "Credits"}}) {
    StatusLine line = playing();
    line.scene = c.scene;
    EXPECT_TRUE(line.text().starts_with(std::string(c.shown) + " | Connected | ")) << line.text();
  }
  // The last blow takes a monster's health below 0, and a fallen player's may read so.
  StatusLine fallen = playing();
  fallen.player->HP = -3.5f;
  fallen.player->SP = -0.0f;
  fallen.target->HP = -12;
  EXPECT_NE(fallen.text().find("| HP 0/100 MP 20/20 SP 0/50 |"), std::string::npos) << fallen.text();
  EXPECT_NE(fallen.text().find("| target Rat HP 0/10 |"), std::string::npos) << fallen.text();
}

TEST(StatusLine, ATerminalGetsOneLineCutAtAFieldToItsWidthAPipeALineOfItsOwn) {
  const StatusLine line = playing();
  const std::string whole = line.text();
  const std::size_t all = whole.size();  // ASCII: a column a byte
  StatusLine wideName = playing();
  wideName.target->name = "\xE6\x97\xA5\xE6\x9C\xAC";  // two characters, two columns each
  struct Case {
    const StatusLine& status;
    std::size_t width;
    std::string shown;
  };
  const Case cases[] = {
      {line, 200, whole},
      {line, all + 1, whole},
      {line, all, whole.substr(0, whole.rfind(" | "))},  // one column short: the last field goes whole
      {line, 40, "in the world | Connected"},
      {line, 25, "in the world | Connected"},
      {line, 24, "in the world"},
      {line, 10, "in the wo"},  // a first field too wide alone is cut inside
      {line, 1, ""},
      {line, 0, ""},
      // The target's field takes 22 columns in 24 bytes: 117 columns up to its end.
      {wideName, 118,
       "in the world | Connected | HP 80/100 MP 20/20 SP 45/50 | Lv 2 XP 150/400 | "
       "12 monsters 1 player | target \xE6\x97\xA5\xE6\x9C\xAC HP 3/10"},
      {wideName, 117,
       "in the world | Connected | HP 80/100 MP 20/20 SP 45/50 | Lv 2 XP 150/400 | "
       "12 monsters 1 player"},
  };
  for (const Case& c : cases) {
    const std::string form = c.status.terminalForm(c.width);
    ASSERT_TRUE(form.starts_with("\r")) << c.width;
    ASSERT_TRUE(form.ends_with("\x1b[K")) << c.width;
    EXPECT_EQ(form.substr(1, form.size() - 4), c.shown) << c.width;
    EXPECT_EQ(c.status.fitted(c.width > 1 ? c.width - 1 : 0), c.shown) << c.width;
  }
  EXPECT_EQ(line.plainForm(), "status: " + whole + "\n");
}

TEST(StatusLine, TheWidthFromTheTerminalElseColumnsElseADefault) {
  struct Case {
    std::size_t terminal;
    std::optional<std::string> columns;
    std::size_t width;
  };
  const Case cases[] = {
      {120, std::nullopt, 120}, {120, "90", 120}, {0, "90", 90}, {0, std::nullopt, 80},  {0, "", 80},
      {0, "wide", 80},          {0, "0", 80},     {0, "-5", 80}, {0, "99999999999", 80},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StatusLine::terminalWidth(c.terminal, c.columns), c.width)
        << c.terminal << " " << c.columns.value_or("-");
  }
}

TEST(TerminalText, CutsByColumnsNeverInsideACharacter) {
  const std::string wide = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";  // three characters, two columns each
  EXPECT_EQ(TerminalText::columns(wide), 6u);
  EXPECT_EQ(TerminalText::fitted(wide, 5), "\xE6\x97\xA5\xE6\x9C\xAC");
  EXPECT_EQ(TerminalText::fitted("caf\xC3\xA9s", 4), "caf\xC3\xA9");
  // A combining accent takes no column of its own.
  EXPECT_EQ(TerminalText::fitted("e\xCC\x81x", 1), "e\xCC\x81");
  EXPECT_EQ(TerminalText::printable("a\tb\xFF\xC2\x9B"
                                    "c"),
            "a?b??c");
  EXPECT_EQ(TerminalText::fitted("abc", 0), "");
}

class StatusLineRecords : public testing::EngineTest {};

TEST_F(StatusLineRecords, ReadsTheClientsRecords) {
  SceneManager::registerScene(assets::kEncounter, [] {});
  SceneManager::loadScene(assets::kEncounter);
  auto self = std::make_shared<PlayerInstance>();
  self->UID = 7;
  self->HP = 50;
  self->MAXHP = 60;
  self->level = 3;
  self->XP = 20;
  self->nextLevelXP = 90;
  auto other = std::make_shared<PlayerInstance>();
  other->UID = 8;
  ClientLogic::ClientPlayerList = {self, other};
  ClientLogic::localPlayerUID = 7;
  auto rat = std::make_shared<MonsterInstance>();
  rat->name = "Rat";
  rat->HP = 4;
  rat->MAXHP = 9;
  ClientLogic::ClientMonstersList = {rat, std::make_shared<MonsterInstance>()};
  ClientLogic& logic = GameObject::create("ClientLogic")->addComponent<ClientLogic>();
  ClientLogic::clientLogicSingleton = &logic;
  logic.currentTarget = rat;

  const StatusLine line = StatusLine::read(3, 1, 15);
  EXPECT_EQ(line.text(),
            "in the world | Not connected | HP 50/60 MP 0/0 SP 0/0 | Lv 3 XP 20/90 | 2 monsters 1 player | "
            "target Rat HP 4/9 | in 3/s out 1/s | 15 fps");
}

TEST(RunSummary, CountsTheRun) {
  EXPECT_EQ(RunSummary::formatDuration(0), "0 s");
  EXPECT_EQ(RunSummary::formatDuration(59.9), "59 s");
  EXPECT_EQ(RunSummary::formatDuration(60), "1 min 0 s");
  EXPECT_EQ(RunSummary::formatDuration(3725), "1 h 2 min 5 s");
  EXPECT_EQ(RunSummary::formatDuration(-1), "0 s");
  RunSummary summary{125, {3, 5, 1, 2, 4}, 812, 140, {}, 1, 0, 2};
  summary.frameTimes.add(0.002);
  EXPECT_EQ(summary.text(),
            "Summary of the run\nTime played: 2 min 5 s\nMonsters defeated: 3\nItems gained: 5\n"
            "Quest stages completed: 1\nLevels gained: 2\nTimes defeated: 4\nMessages in: 812\nMessages out: 140\n"
            "Frame time: median 2.00 ms, 99th percentile 2.00 ms, longest 2.00 ms (1 frames)\n"
            "Warnings and errors logged: 1 and 0\nReconnections: 2\n");
}

TEST(FrameTimeHistogram, PercentilesAreExactToABucketAndALongFrameIsKeptWhole) {
  FrameTimeHistogram frames;
  EXPECT_EQ(frames.percentile(0.5), 0);
  // 98 frames of 1.02 ms, one of 3.02 ms and one beyond the last bucket.
  for (int i = 0; i < 98; ++i) frames.add(0.00102);
  frames.add(0.00302);
  frames.add(2.5);
  EXPECT_EQ(frames.frames(), 100);
  // The upper edges of their 50 µs buckets.
  EXPECT_NEAR(frames.percentile(0.5), 0.00105, 1e-12);
  EXPECT_NEAR(frames.percentile(0.99), 0.00305, 1e-12);
  EXPECT_EQ(frames.percentile(1.0), 2.5);
  EXPECT_EQ(frames.longest(), 2.5);
  frames.add(-1);  // a clock step back counts as no time, not as a huge one
  EXPECT_EQ(frames.longest(), 2.5);
  // The negative time landed in the first bucket, whose upper edge is now the lowest percentile.
  EXPECT_NEAR(frames.percentile(0.0), FrameTimeHistogram::kBucketSeconds, 1e-12);
}

}  // namespace
}  // namespace meridian::app
