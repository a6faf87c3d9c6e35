// The development server as shipped, killed without warning in the middle of play:
// whatever it told its client it had done (an account, a character, a level, an
// item, a quest stage) is there when it starts again on the same data folder, and
// the database it left passes SQLite's integrity check.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/server_process.h"
#include "server/protocol/messages.h"
#include "server/server_fixture.h"
#include "server/store/sqlite.h"
#include "support/temp_dir.h"
#include "support/test_client.h"
#include "wire/text.h"

namespace meridian::testing {
namespace {

using namespace std::chrono_literals;
using server::testing::kDigest;
using server::testing::kHome;
using server::testing::locationText;
using server::testing::TestClient;
namespace protocol = server::protocol;

// What the server told the client it did: the last word on each thing.
struct Acknowledged {
  std::int64_t characterUid = 0, inventoryUid = 0;
  int level = 0, xp = 0;
  std::map<std::int64_t, std::pair<std::string, int>> stacks;  // stack uid -> (name, count)
  std::map<std::int64_t, std::pair<int, bool>> questStages;    // stage uid -> (count done, completed)
};

// Plays until the first quest stage (three monsters defeated) is completed and the
// next one given: the weakest monster in view is sought out and struck with every
// ability, again at each of the player's own reports (abilities still cooling down
// are refused). Keeps what the server acknowledged.
void defeatThreeMonsters(TestClient& c, Acknowledged& ack) {
  struct Monster {
    double latitude, longitude;
    float hp;
  };
  std::map<std::int64_t, Monster> monsters;
  std::int64_t target = 0;
  bool firstStageDone = false, nextStageGiven = false;
  auto relevant = [](const std::string& m) {
    std::string_view k = text::keyword(m);
    return k == "MONSTERLONG" || k == "MONSTERDESPAWNED" || k == "PLAYERSHORT" || k == "QUESTDATALONG" ||
           k == "ITEMLONG";
  };
  const auto deadline = std::chrono::steady_clock::now() + 90s;
  while (!nextStageGiven) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "three monsters were not defeated in time";
    const std::string message = c.waitUntil(relevant, 20s);
    const std::vector<std::string> l = text::splitLines(message);
    const std::string_view keyword = text::keyword(message);
    if (keyword == "MONSTERLONG") {
      namespace f = wire::monsterlong;
      const std::int64_t uid = text::parseInt64(l[f::UID]);
      const float hp = text::parseFloat(l[f::HP]);
      if (text::parseBool(l[f::isDead]) || hp <= 0) {
        monsters.erase(uid);
      } else {
        monsters[uid] = {text::parseDouble(l[f::latitude]), text::parseDouble(l[f::longitude]), hp};
      }
    } else if (keyword == "MONSTERDESPAWNED") {
      monsters.erase(text::parseInt64(l.at(1)));
    } else if (keyword == "QUESTDATALONG") {
      namespace f = wire::questdatalong;
      const bool completed = text::parseBool(l[f::completed]);
      const std::int64_t uid = text::parseInt64(l[f::UID]);
      nextStageGiven = firstStageDone && !ack.questStages.count(uid);
      ack.questStages[uid] = {text::parseInt32(l[f::countCW]), completed};
      firstStageDone = firstStageDone || completed;
    } else if (keyword == "ITEMLONG") {
      namespace f = wire::itemlong;
      ack.stacks[text::parseInt64(l[f::UID])] = {l[f::name], text::parseInt32(l[f::itemCount])};
    } else if (text::parseInt64(l[wire::playershort::UID]) == ack.characterUid) {
      ack.xp = text::parseInt32(l[wire::playershort::XP]);
      if (!monsters.count(target)) {
        target = 0;
        for (const auto& [uid, m] : monsters) {
          if (!target || m.hp < monsters[target].hp) target = uid;
        }
      }
      if (!target) continue;
      const Monster& m = monsters[target];
      c.send(locationText({m.latitude, m.longitude}));
      for (int ability = 0; ability < 4; ++ability) {
        c.send("PLAYERDOATTACK " + text::formatInt(target) + " True " + text::formatInt(ability) + " False True ");
      }
    }
  }
}

// The database files as the kill left them, copied aside and checked there, so that
// the restarted server recovers the very same files itself.
void expectSoundAndComplete(const std::filesystem::path& dataDir, const std::filesystem::path& copyDir,
                            const Acknowledged& ack) {
  std::filesystem::create_directories(copyDir);
  for (const char* name : {"meridian.db", "meridian.db-wal", "meridian.db-shm"}) {
    if (std::filesystem::exists(dataDir / name)) std::filesystem::copy_file(dataDir / name, copyDir / name);
  }
  server::store::Database db(copyDir / "meridian.db");
  EXPECT_EQ(db.pragma("integrity_check"), "ok");
  server::store::Statement account = db.prepare("SELECT COUNT(*) FROM accounts WHERE user_name = 'ann'");
  ASSERT_TRUE(account.step());
  EXPECT_EQ(account.integer(0), 1);

  server::store::Statement character = db.prepare(
      "SELECT name, inventory_uid, level, xp, strength, agility, mind, vitality FROM characters WHERE uid = ?1");
  character.bind(1, ack.characterUid);
  ASSERT_TRUE(character.step()) << "the character is gone";
  EXPECT_EQ(character.text(0), "Ann");
  EXPECT_EQ(character.integer(1), ack.inventoryUid);
  EXPECT_EQ(character.integer(2), ack.level);
  EXPECT_GE(character.integer(3), ack.xp);  // a burning monster may still have fallen
  EXPECT_EQ((std::vector<std::int64_t>{character.integer(4), character.integer(5), character.integer(6),
                                       character.integer(7)}),
            (std::vector<std::int64_t>{12, 11, 10, 12}));

  for (const auto& [uid, stack] : ack.stacks) {
    server::store::Statement item = db.prepare("SELECT count FROM items WHERE uid = ?1 AND inventory_uid = ?2");
    item.bind(1, uid).bind(2, ack.inventoryUid);
    ASSERT_TRUE(item.step()) << "item " << uid << " is gone";
    EXPECT_GE(item.integer(0), stack.second) << "item " << uid;
  }
  for (const auto& [uid, stage] : ack.questStages) {
    server::store::Statement quest = db.prepare("SELECT count_done, completed FROM quest_progress WHERE uid = ?1");
    quest.bind(1, uid);
    ASSERT_TRUE(quest.step()) << "quest stage " << uid << " is gone";
    EXPECT_GE(quest.integer(0), stage.first) << "quest stage " << uid;
    EXPECT_GE(quest.integer(1), stage.second ? 1 : 0) << "quest stage " << uid;
  }
}

TEST(ServerDurability, WhatWasAcknowledgedSurvivesAKillDuringPlay) {
  TempDir dir;
  const std::filesystem::path data = dir / "data";
  Acknowledged ack;
  {
    ServerProcess server({"--seed", "11"}, data, 0);
    TestClient c({asio::ip::make_address("127.0.0.1"), server.port()}, data / "ca.pem");
    c.send("ACCOUNTCREATION ann " + std::string(kDigest) + " ann@example.org");
    ASSERT_EQ(c.waitFor("ACCOUNTCREATESUCCESS"), "ACCOUNTCREATESUCCESS");
    c.send("LOGIN ann " + std::string(kDigest));
    ASSERT_EQ(c.waitFor("LCL"), "LCL");
    c.send("CHARCREATENEW \nAnn");
    const std::vector<std::string> selected = text::splitLines(c.waitFor("CHARSELECTED"));
    ack.characterUid = text::parseInt64(selected.at(wire::entry::localPlayerUID));
    ack.inventoryUid = text::parseInt64(selected.at(wire::entry::localPlayerInventoryUID));

    c.send(locationText(kHome));
    ASSERT_NO_FATAL_FAILURE(defeatThreeMonsters(c, ack));
    // The stage's reward and the next stage come with its completion.
    ASSERT_GE(ack.questStages.size(), 2u);
    ASSERT_TRUE(std::any_of(ack.stacks.begin(), ack.stacks.end(),
                            [](const auto& s) { return s.second.first == "Healing Draught"; }));

    c.send("LEVELMEPLEASE  12 11 10 12 ");
    c.waitUntil(
        [&](const std::string& m) {
          if (text::keyword(m) != "PLAYERSHORT") return false;
          const std::vector<std::string> l = text::splitLines(m);
          if (text::parseInt64(l[wire::playershort::UID]) != ack.characterUid) return false;
          ack.level = text::parseInt32(l[wire::playershort::level]);
          ack.xp = text::parseInt32(l[wire::playershort::XP]);
          return ack.level == 2;
        },
        20s);
    // Killed the moment the last acknowledgement is in.
    server.kill();
  }
  expectSoundAndComplete(data, dir / "as killed", ack);

  // Started again on the same folder, the server knows the player as it last told it.
  ServerProcess again({"--seed", "11"}, data, 0);
  {
    TestClient c({asio::ip::make_address("127.0.0.1"), again.port()}, data / "ca.pem");
    c.send("LOGIN ann " + std::string(kDigest));
    const std::vector<std::string> back = text::splitLines(c.waitFor("LCLWC"));
    EXPECT_EQ(back.at(wire::entry::name), "Ann");
    EXPECT_EQ(text::parseInt64(back.at(wire::entry::localPlayerUID)), ack.characterUid);
    c.waitFor("INVENTORYLONG");  // after a stack report each
    std::map<std::int64_t, int> items;
    for (const std::string& m : c.everything()) {
      if (text::keyword(m) != "ITEMLONG") continue;
      const std::vector<std::string> l = text::splitLines(m);
      items[text::parseInt64(l[wire::itemlong::UID])] = text::parseInt32(l[wire::itemlong::itemCount]);
    }
    for (const auto& [uid, stack] : ack.stacks) EXPECT_GE(items[uid], stack.second) << "item " << uid;
    c.send(locationText(kHome));
    const std::vector<std::string> open = text::splitLines(c.waitFor("QUESTDATALONG"));
    EXPECT_EQ(text::parseInt64(open[wire::questdatalong::UID]), ack.questStages.rbegin()->first);
    c.waitUntil([&](const std::string& m) {
      const std::vector<std::string> l = text::splitLines(m);
      return text::keyword(m) == "PLAYERSHORT" && text::parseInt64(l[wire::playershort::UID]) == ack.characterUid &&
             text::parseInt32(l[wire::playershort::level]) == 2;
    });
  }
  EXPECT_EQ(again.terminate(), 0);
  server::store::Database db(data / "meridian.db");
  EXPECT_EQ(db.pragma("integrity_check"), "ok");
}

}  // namespace
}  // namespace meridian::testing
