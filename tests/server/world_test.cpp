// The world without sockets: players placed by their reports, monsters that spawn,
// fight and die, loot, experience, quests and level-ups, driven tick by tick.

#include <gtest/gtest.h>

#include <cmath>
#include <unordered_map>

#include "server/store/store.h"
#include "server/world/geo.h"
#include "server/world/world.h"
#include "server_test_support.h"
#include "support/temp_dir.h"
#include "wire/text.h"

namespace meridian::server {
namespace {

using server::testing::lines;
using server::testing::RecordingOutbox;

// The tests share this place, and the terrain check depends on it: it lies a little south of the
// grid line at latitude 47.38.
constexpr geo::Point kWorldHome{47.3769, 8.5417};

class WorldTest : public ::testing::Test {
 protected:
  WorldTest() : store(dir.path() / "w.db") {}

  // A world without spontaneous monsters or walkers unless a test asks for them.
  void makeWorld(int monsters = 0, int walkers = 0) {
    // Called after a test has changed the other settings. A second call replaces the world, while
    // the store, the outbox's messages and the clock carry on.
    settings.monstersPerPlayer = monsters;
    settings.simulatedPlayersPerArea = walkers;
    world = std::make_unique<World>(store, outbox, settings, 42);
  }

  SessionId enter(const std::string& name, SessionId session = 1) {
    store.createAccount(name, name + "@example.org", "h");
    auto c =
        store.createCharacter(store.findAccount(name)->id, name,
                              {{"Traveller's Bread", "Consumable", 3, false}, {"Rusty Sword", "Weapon", 1, true}}, 0);
    world->enter(session, *c);
    return session;
  }

  // The clock does not move here, so messages found right after a report were sent by location
  // itself and not by a tick.
  void report(SessionId s, geo::Point at, bool reset = false) {
    protocol::Location l;
    l.latitude = at.latitude;
    l.longitude = at.longitude;
    l.originReset = reset;
    world->location(s, l);
  }

  // Makes one advance call however long the time is, so the world has to work through the whole
  // interval by itself. Tests that must catch a moment between events call it in short steps.
  void run(std::int64_t ms) {
    now += ms;
    world->advance(now);
  }

  // Reports once a second while walking from `from` to `to` at `speed`, the last report at `to`.
  void walk(SessionId s, geo::Point from, geo::Point to, double speed = 1.4) {
    const double metres = geo::distance(from, to);
    const int steps = static_cast<int>(std::ceil(metres / speed));
    for (int i = 1; i <= steps; ++i) {
      run(1000);
      const double k = static_cast<double>(i) / steps;
      report(s, geo::offset(from, geo::east(from, to) * k, geo::north(from, to) * k));
    }
  }

  // Dereferences without a check, so the player must still be in the world. The reference shows
  // live state: copy a value before running on if the two are to be compared.
  const World::Player& me(SessionId s = 1) { return *world->player(s); }

  // The last PLAYERSHORT about `uid` sent to `s`, as lines.
  std::vector<std::string> lastPlayerShort(SessionId s, std::int64_t uid) {
    // Searches from the newest message back. The result is empty when nothing was sent about that
    // uid, so callers check the size before indexing.
    auto all = outbox.with(s, "PLAYERSHORT");
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
      auto l = lines(*it);
      if (text::parseInt64(l[1]) == uid) return l;
    }
    return {};
  }

  // One entry for each hit since the outbox was last cleared, oldest first. Tests compare the
  // running count: an unchanged size means that the attack was refused.
  std::vector<std::string> damageTo(SessionId s, std::int64_t monster) {
    std::vector<std::string> out;
    for (const auto& m : outbox.with(s, "MONSTERDAMAGESHORT")) {
      if (text::parseInt64(lines(m)[1]) == monster) out.push_back(lines(m)[2]);
    }
    return out;
  }

  // The last two flags mark the uid as a monster's; the test that aims at a player's uid has them
  // the other way round.
  void attack(SessionId s, std::int64_t monster, int ability) {
    world->attack(s, {monster, ability == 0, ability, false, true});
  }

  // The order of these members matters. The folder must exist before the store opens its file in
  // it, and the world is destroyed before the settings, outbox and store it was built from.
  meridian::testing::TempDir dir;
  store::Store store;
  RecordingOutbox outbox;
  WorldSettings settings;
  std::unique_ptr<World> world;
  std::int64_t now = 0;
};

TEST_F(WorldTest, EnteringSendsTheInventoryAndTheFirstReportPlacesThePlayer) {
  makeWorld(24);
  SessionId s = enter("Ann");
  // Each item is described before the inventory that refers to it by uid.
  EXPECT_EQ(outbox.keywords(s), (std::vector<std::string>{"ITEMLONG", "ITEMLONG", "INVENTORYLONG"}));
  auto inventory = lines(outbox.with(s, "INVENTORYLONG")[0]);
  EXPECT_EQ(text::parseInt64(inventory[1]), me().record.inventoryUid);
  // Field 11 is the number of items, and their uids follow from field 12 on.
  EXPECT_EQ(text::parseInt32(inventory[11]), 2);
  EXPECT_EQ(text::parseInt64(inventory[12]), text::parseInt64(lines(outbox.with(s, "ITEMLONG")[0])[1]));
  EXPECT_EQ(lines(outbox.with(s, "ITEMLONG")[0])[4], "Traveller's Bread");

  // Time alone must not spawn any of the 24 monsters, because the player has no place to put them
  // around yet.
  run(3000);
  EXPECT_TRUE(outbox.with(s, "PLAYERSHORT").empty()) << "nothing about the world before the first report";
  EXPECT_TRUE(world->monsters().empty());

  report(s, kWorldHome);
  // The chunk underfoot, then its eight neighbours.
  auto chunks = outbox.with(s, "TERRAINCHUNKDATA");
  ASSERT_EQ(chunks.size(), 9u);
  EXPECT_EQ(text::parseInt32(lines(chunks[0])[2]), terrain::chunkId(terrain::chunkAt(kWorldHome)));
  auto quest = outbox.with(s, "QUESTDATALONG");
  ASSERT_EQ(quest.size(), 1u);
  auto q = lines(quest[0]);
  EXPECT_EQ(text::parseInt32(q[21]), 1);  // defeat monsters
  EXPECT_EQ(text::parseInt32(q[23]), 3);
  // The place is in metres of the client's frame, whose origin is this first report.
  EXPECT_NEAR(std::hypot(text::parseDouble(q[24]), text::parseDouble(q[25])), 60.0, 0.01);

  run(100);
  auto own = lastPlayerShort(s, me().record.uid);
  ASSERT_EQ(own.size(), 30u);
  EXPECT_DOUBLE_EQ(text::parseDouble(own[7]), kWorldHome.latitude);
  EXPECT_DOUBLE_EQ(text::parseDouble(own[8]), kWorldHome.longitude);
  EXPECT_FLOAT_EQ(text::parseFloat(own[10]), text::parseFloat(own[11]));  // full health
  // Field 19 is the experience needed for the next level.
  EXPECT_EQ(text::parseInt32(own[19]), 100);

  auto monsters = outbox.with(s, "MONSTERLONG");
  EXPECT_EQ(monsters.size(), 24u);
  for (const auto& m : monsters) {
    auto l = lines(m);
    ASSERT_EQ(l.size(), 43u);
    double d = geo::distance(kWorldHome, {text::parseDouble(l[13]), text::parseDouble(l[14])});
    EXPECT_GE(d, 29.0);
    EXPECT_LE(d, 200.0);
  }
  EXPECT_EQ(outbox.keywords(s).back(), "PLAYERSHORT") << "the player's own report closes each batch";
}

TEST_F(WorldTest, ABatchReportsTheMonstersFirstAndTheCharactersRightBeforeThePlayersOwn) {
  // A long batch reaches the client over several frames, and every PLAYERSHORT sets its
  // target distance: the walkers' reports must not stand for the monsters' frames.
  makeWorld(24, 3);
  SessionId s = enter("Ann");
  report(s, kWorldHome, true);
  // Lets the world settle, so that after the clear exactly one batch falls into the next second.
  run(2000);
  outbox.clear();
  run(1000);
  const std::vector<std::string> keywords = outbox.keywords(s);
  const auto lastMonster = std::find(keywords.rbegin(), keywords.rend(), "MONSTERLONG");
  const auto firstCharacter = std::find(keywords.begin(), keywords.end(), "PLAYERSHORT");
  ASSERT_NE(lastMonster, keywords.rend());
  ASSERT_NE(firstCharacter, keywords.end());
  // Turns the reverse iterator into a forward index. With 10 keywords and the last monster at
  // index 6, rend - lastMonster is 7, and less 1 gives 6.
  EXPECT_LT(keywords.rend() - lastMonster - 1, firstCharacter - keywords.begin());
  EXPECT_EQ(std::count(keywords.begin(), keywords.end(), "PLAYERSHORT"), 4) << "three walkers and the player";
  EXPECT_EQ(text::parseInt64(lines(outbox.with(s, "PLAYERSHORT").back())[1]), me().record.uid);
}

TEST_F(WorldTest, ReportsAboutOncePerSecondAndOnlyWhatIsInView) {
  makeWorld();
  SessionId s = enter("Ann");
  report(s, kWorldHome);
  // One monster is inside the 250 m view and the other, at 300 m, is outside it. Only the first
  // may appear in the messages below.
  auto nearUid = world->spawnMonster(*monsterKind(2), 1, geo::offset(kWorldHome, 100, 0), false);
  world->spawnMonster(*monsterKind(2), 1, geo::offset(kWorldHome, 0, 300), false);
  outbox.clear();
  run(5000);
  auto monsters = outbox.with(s, "MONSTERLONG");
  // One report a second gives five in 5 s, and a sixth fits if the first batch comes early in the
  // run.
  EXPECT_GE(monsters.size(), 5u);
  EXPECT_LE(monsters.size(), 6u);
  for (const auto& m : monsters) EXPECT_EQ(text::parseInt64(lines(m)[1]), nearUid);
  auto own = outbox.with(s, "PLAYERSHORT");
  EXPECT_GE(own.size(), 5u);
  EXPECT_LE(own.size(), 6u);

  // Walking away: the monster is despawned for this player once it is out of view.
  outbox.clear();
  // From here the monster is about 316 m away, the root of 100 squared plus 300 squared.
  report(s, geo::offset(kWorldHome, 0, 300));
  run(1000);
  auto gone = outbox.with(s, "MONSTERDESPAWNED");
  ASSERT_EQ(gone.size(), 1u);
  EXPECT_EQ(text::parseInt64(lines(gone[0])[1]), nearUid);
  // New terrain only when a grid line is crossed: then the row of chunks beyond.
  EXPECT_TRUE(outbox.with(s, "TERRAINCHUNKDATA").empty());
  // Crosses latitude 47.38. The chunks around the old place reached from 47.36 to 47.38 and the
  // new ones reach from 47.37 to 47.39, so only the three in the 47.39 row have not been sent yet.
  report(s, {47.3801, 8.5417});
  auto chunks = outbox.with(s, "TERRAINCHUNKDATA");
  ASSERT_EQ(chunks.size(), 3u);
  for (const auto& chunk : chunks) {
    // Rounded because a value such as 47.39 times 100 need not be exactly 4739 in binary.
    EXPECT_EQ(std::lround(text::parseDouble(lines(chunk)[3]) * 100.0), 4739) << "the row north of the new chunk";
  }
}

TEST_F(WorldTest, AKnownMonsterCrowdedOutOfViewIsDespawned) {
  // Six reports a batch, each due within five batches: room for 30 things in view.
  settings.maxMessagesPerSecond = 9;
  makeWorld();
  SessionId s = enter("Ann");
  report(s, kWorldHome);
  // Well within view range, so distance alone would never despawn it. Only the limit on how many
  // things fit can do that.
  auto far = world->spawnMonster(*monsterKind(2), 1, geo::offset(kWorldHome, 150, 0), false);
  run(6000);
  ASSERT_FALSE(outbox.with(s, "MONSTERLONG").empty());

  // Thirty players gather around Ann: the monster is now the farthest of 31.
  for (int i = 0; i < 30; ++i) {
    SessionId other = enter("Crowd" + std::to_string(i), static_cast<SessionId>(2 + i));
    // A grid of 5 by 6 at 1 m spacing. The farthest, i = 29, stands at (4, 5), about 6.4 m away,
    // so all thirty come before the monster at 150 m.
    report(other, geo::offset(kWorldHome, i % 5, i / 5));
  }
  outbox.clear();
  run(3000);
  auto gone = outbox.with(s, "MONSTERDESPAWNED");
  ASSERT_EQ(gone.size(), 1u);
  EXPECT_EQ(text::parseInt64(lines(gone[0])[1]), far);
  // The world's own note must go along with the message; otherwise it would still count the
  // monster as shown to this client.
  EXPECT_FALSE(me(s).knownMonsters.count(far));
}

TEST_F(WorldTest, AggressiveMonstersNoticeChaseAndHurtThePlayerWhoRegenerates) {
  makeWorld();
  SessionId s = enter("Ann");
  report(s, kWorldHome);
  auto wolf = world->spawnMonster(*monsterKind(1), 1, geo::offset(kWorldHome, 15, 0), false);
  // Closer than the wolf, so its staying calm comes from its kind and not from the distance.
  auto toad = world->spawnMonster(*monsterKind(4), 1, geo::offset(kWorldHome, -5, 0), false);
  const float full = me().hp;
  run(1000);
  // Looks the monster up anew at each call and returns a copy, so every check sees the state after
  // the latest run.
  auto wolfNow = [&] { return *world->monster(wolf); };
  EXPECT_EQ(wolfNow().state, World::MonsterState::Chase);
  EXPECT_NE(world->monster(toad)->state, World::MonsterState::Chase) << "a peaceful kind leaves the player alone";
  // Its report names the player as its target.
  auto l = lines(outbox.with(s, "MONSTERLONG").back());
  auto reports = outbox.with(s, "MONSTERLONG");
  bool targeted = false;
  // Both monsters report, and the wolf's earliest reports may come before it noticed the player.
  // One report with the target set is enough.
  for (const auto& m : reports) {
    auto f = lines(m);
    if (text::parseInt64(f[1]) == wolf && text::parseInt64(f[19]) == me().record.uid) targeted = true;
  }
  EXPECT_TRUE(targeted);
  run(10000);
  EXPECT_LT(geo::distance(wolfNow().position, kWorldHome), 3.0);
  EXPECT_LT(me().hp, full);
  auto own = lastPlayerShort(s, me().record.uid);
  EXPECT_LT(text::parseFloat(own[10]), full);

  // With the wolf gone, health comes back slowly.
  world->monster(wolf)->targetSession = 0;
  // Clearing the target alone would let the wolf pick the player again on the next tick. The stun
  // lasts far beyond this run and keeps it out of the fight.
  world->monster(wolf)->stunnedUntilMs = now + 1'000'000;
  float hurt = me().hp;
  run(10000);
  EXPECT_GT(me().hp, hurt);
  // The upper bound keeps regeneration slow: less than a tenth of full health in 10 s.
  EXPECT_LT(me().hp, hurt + full * 0.1f);
}

TEST_F(WorldTest, ADefeatedPlayerStandsUpAgainAndIsLeftAloneForAWhile) {
  settings.respawnDelayMs = 5000;
  makeWorld();
  SessionId s = enter("Ann");
  report(s, kWorldHome);
  for (int i = 0; i < 4; ++i) world->spawnMonster(*monsterKind(1), 30, geo::offset(kWorldHome, 2.0 + i, 1), false);
  // Short steps stop the loop within 100 ms of the fall, well before the 5 s respawn delay can
  // stand the player up again. The 300 rounds cap the wait at 30 s.
  for (int i = 0; i < 300 && me().alive(); ++i) run(100);
  ASSERT_FALSE(me().alive());
  auto fx = outbox.with(s, "CLIENTEFEECTUPDATE");
  ASSERT_FALSE(fx.empty());
  auto fallen = lines(fx.back());
  EXPECT_EQ(fallen[5], "Fallen");
  EXPECT_EQ(text::parseInt32(fallen[6]), 10);  // DEATHSTATE
  // The duration is sent in seconds, 5000 ms becoming 5.
  EXPECT_FLOAT_EQ(text::parseFloat(fallen[7]), 5.0f);
  run(100);
  EXPECT_TRUE(text::parseBool(lastPlayerShort(s, me().record.uid)[24]));
  // Every monster drops the chase once its target has fallen.
  for (const auto& [uid, m] : world->monsters()) EXPECT_NE(m.state, World::MonsterState::Chase);
  // The monsters are still next to the player when it stands up, and leave it alone.
  run(5100);
  // At least 5200 ms have passed since the fall, more than the respawn delay of 5000 ms.
  ASSERT_TRUE(me().alive());
  EXPECT_FLOAT_EQ(me().hp, rules::maxHp(me().attributes, me().record.level));
  EXPECT_EQ(lines(outbox.with(s, "CLIENTEFEECTUPDATE").back())[5], "Resurrection Sickness");
  // Health is full at this point, so a hit from the wolves beside the player would show as a lower
  // value after the next 5 s.
  float standing = me().hp;
  run(5000);
  EXPECT_FLOAT_EQ(me().hp, standing);
}

TEST_F(WorldTest, AttacksAreCheckedForRangeCooldownAndTarget) {
  makeWorld();
  SessionId s = enter("Ann");
  auto golem = world->spawnMonster(*monsterKind(2), 1, geo::offset(kWorldHome, 5, 0), false);
  auto far = world->spawnMonster(*monsterKind(2), 1, geo::offset(kWorldHome, 20, 0), false);
  // The player has entered but has no place yet, so no range can be measured.
  attack(s, golem, 0);
  EXPECT_TRUE(damageTo(s, golem).empty()) << "not before the first report";
  report(s, kWorldHome);
  run(1000);  // the golems are now known to the client

  attack(s, golem, 0);
  auto hits = damageTo(s, golem);
  ASSERT_EQ(hits.size(), 1u);
  float amount = text::parseFloat(hits[0]);
  // 14 times 0.85 is 11.9 and 14 times 1.15 is 16.1. The bounds are widened to whole numbers, 11
  // and 17, so that a rounded amount passes too.
  EXPECT_GE(amount, std::floor(14 * 0.85f));  // 6 + 0.8 x strength 10, give or take 15 per cent
  EXPECT_LE(amount, std::ceil(14 * 1.15f));
  EXPECT_FLOAT_EQ(world->monster(golem)->hp, world->monster(golem)->maxHp - amount);

  attack(s, golem, 0);
  EXPECT_EQ(damageTo(s, golem).size(), 1u) << "cooling down";
  run(1500);
  attack(s, golem, 0);
  EXPECT_EQ(damageTo(s, golem).size(), 2u);

  attack(s, far, 0);
  EXPECT_TRUE(damageTo(s, far).empty()) << "20 m is beyond Strike's reach";
  // Strike was used at this same moment, so the bolt landing also shows that the two abilities do
  // not share a cooldown.
  attack(s, far, 1);
  EXPECT_EQ(damageTo(s, far).size(), 1u) << "but not Fire Bolt's";

  // Three requests that must do nothing: ability number 4, the player's own uid as target, and a
  // uid that belongs to nobody. The golem's count stays at 2.
  world->attack(s, {golem, false, 4, false, true});
  world->attack(s, {me().record.uid, true, 0, true, false});
  world->attack(s, {12345, true, 0, false, true});
  EXPECT_EQ(damageTo(s, golem).size(), 2u);

  // Without a selection the remembered target is used.
  run(1500);
  // The attack that follows carries -1 and neither target flag, so the golem can only come from
  // this selection.
  world->selectTarget(s, {golem, false, true});
  world->attack(s, {-1, true, 0, false, false});
  EXPECT_EQ(damageTo(s, golem).size(), 3u);
  EXPECT_EQ(world->monster(golem)->state, World::MonsterState::Chase) << "it turns on its attacker";
}

TEST_F(WorldTest, AbilitiesBurnHoldAndHeal) {
  makeWorld();
  SessionId s = enter("Ann");
  report(s, kWorldHome);
  auto golem = world->spawnMonster(*monsterKind(2), 5, geo::offset(kWorldHome, 8, 0), false);
  run(1000);

  attack(s, golem, 1);  // Fire Bolt
  auto flames = outbox.with(s, "SFX");
  ASSERT_EQ(flames.size(), 1u);
  auto f = lines(flames[0]);
  // Fields 1 to 4 are the ability, two flags and the uid of the target.
  EXPECT_EQ(text::parseInt32(f[1]), 1);
  EXPECT_FALSE(text::parseBool(f[2]));
  EXPECT_TRUE(text::parseBool(f[3]));
  EXPECT_EQ(text::parseInt64(f[4]), golem);
  // The extra 100 ms make sure that the fourth second of burning has been counted: one bolt and
  // four burns make five.
  run(4100);
  EXPECT_EQ(damageTo(s, golem).size(), 5u) << "the bolt and four seconds of burning";

  attack(s, golem, 2);  // Frost Lance
  // Copied before the run. The golem has been attacked and would otherwise close in, so exactly
  // equal coordinates afterwards mean that it did not move at all.
  geo::Point held = world->monster(golem)->position;
  run(2500);
  EXPECT_DOUBLE_EQ(world->monster(golem)->position.latitude, held.latitude);
  EXPECT_DOUBLE_EQ(world->monster(golem)->position.longitude, held.longitude);

  // The request names the golem, but the effect must carry the player's own uid: this ability
  // works on its user.
  attack(s, golem, 3);  // Second Wind
  auto fx = outbox.with(s, "CLIENTEFEECTUPDATE");
  ASSERT_FALSE(fx.empty());
  auto e = lines(fx.back());
  EXPECT_EQ(e[5], "Second Wind");
  EXPECT_EQ(text::parseInt32(e[6]), 3);  // HPREGEN
  EXPECT_EQ(text::parseInt64(e[1]), me().record.uid);
  EXPECT_FLOAT_EQ(text::parseFloat(e[7]), 8.0f);
}

TEST_F(WorldTest, KillsGiveExperienceLootAndQuestProgressUntilTheStageIsDone) {
  makeWorld();
  SessionId s = enter("Ann");
  report(s, kWorldHome);
  const std::int64_t firstStage = text::parseInt64(lines(outbox.with(s, "QUESTDATALONG")[0])[1]);
  auto killOne = [&](bool loot) {
    auto uid = world->spawnMonster(*monsterKind(4), 1, geo::offset(kWorldHome, 4, 0), loot);
    run(1000);
    for (int i = 0; i < 100 && world->monster(uid)->alive(); ++i) {
      attack(s, uid, 0);
      run(500);
    }
    return uid;
  };

  auto first = killOne(true);
  ASSERT_FALSE(world->monster(first)->alive());
  // Its first report showed the loot it carries.
  auto report0 = lines(outbox.with(s, "MONSTERLONG")[0]);
  EXPECT_GT(text::parseInt32(report0[42]), 0);
  EXPECT_EQ(me().record.xp, rules::killXp(1, 1));
  EXPECT_EQ(me().record.kills, 1);
  auto items = outbox.with(s, "ITEMLONG");
  EXPECT_EQ(lines(items.back())[4], "Toad Oil");
  auto inventory = lines(outbox.with(s, "INVENTORYLONG").back());
  EXPECT_GE(text::parseInt32(inventory[11]), 3);
  EXPECT_EQ(store.items(me().record.inventoryUid).size(), static_cast<std::size_t>(text::parseInt32(inventory[11])));
  auto progress = lines(outbox.with(s, "QUESTDATALONG").back());
  EXPECT_EQ(text::parseInt64(progress[1]), firstStage);
  EXPECT_EQ(text::parseInt32(progress[41]), 1);
  EXPECT_FALSE(text::parseBool(progress[39]));
  // The client hears of the death once, then of the despawn.
  run(2000);
  auto last = lines(outbox.with(s, "MONSTERLONG").back());
  EXPECT_EQ(text::parseInt64(last[1]), first);
  EXPECT_FLOAT_EQ(text::parseFloat(last[20]), 0);
  run(20000);
  auto gone = outbox.with(s, "MONSTERDESPAWNED");
  ASSERT_EQ(gone.size(), 1u);
  EXPECT_EQ(text::parseInt64(lines(gone[0])[1]), first);
  EXPECT_FALSE(world->monster(first));

  killOne(false);
  outbox.clear();
  killOne(false);
  auto stages = outbox.with(s, "QUESTDATALONG");
  ASSERT_EQ(stages.size(), 2u);
  auto done = lines(stages[0]);
  EXPECT_EQ(text::parseInt64(done[1]), firstStage);
  EXPECT_TRUE(text::parseBool(done[39]));
  EXPECT_EQ(text::parseInt32(done[41]), 3);
  auto next = lines(stages[1]);
  EXPECT_NE(text::parseInt64(next[1]), firstStage);
  EXPECT_EQ(text::parseInt32(next[21]), 2);  // walk to a place
  EXPECT_EQ(me().record.xp, 3 * rules::killXp(1, 1) + 100);
  EXPECT_EQ(lines(outbox.with(s, "ITEMLONG").back())[4], "Healing Draught");
  EXPECT_GT(me().record.xp, rules::nextLevelXp(1)) << "enough for the next level";
  EXPECT_TRUE(store.openQuests(me().record.uid).size() == 1u);

  // Walking to the waystone finishes that stage.
  outbox.clear();
  geo::Point origin = kWorldHome;
  geo::Point place = geo::offset(origin, text::parseDouble(next[25]), text::parseDouble(next[24]));
  walk(s, kWorldHome, geo::offset(place, 5, 5));
  auto reached = outbox.with(s, "QUESTDATALONG");
  ASSERT_EQ(reached.size(), 2u);
  EXPECT_TRUE(text::parseBool(lines(reached[0])[39]));
  EXPECT_EQ(text::parseInt32(lines(reached[1])[21]), 1);
}

TEST_F(WorldTest, TheDevelopmentRatesScaleExperienceAndLoot) {
  settings.experienceRate = 4.0;
  settings.lootChance = 1.0;
  makeWorld(24);
  SessionId s = enter("Ann");
  report(s, kWorldHome);
  run(100);
  auto spawned = outbox.with(s, "MONSTERLONG");
  ASSERT_EQ(spawned.size(), 24u);
  for (const auto& m : spawned) EXPECT_GT(text::parseInt32(lines(m)[42]), 0) << "every one carries loot";

  // Spawned without loot, as only the experience is looked at from here on.
  auto toad = world->spawnMonster(*monsterKind(4), 1, geo::offset(kWorldHome, 4, 0), false);
  for (int i = 0; i < 100 && world->monster(toad)->alive(); ++i) {
    attack(s, toad, 0);
    run(500);
  }
  ASSERT_FALSE(world->monster(toad)->alive());
  EXPECT_EQ(me().record.xp, 4 * rules::killXp(1, 1));

  settings.lootChance = 0.0;
  makeWorld(24);
  // The outbox still holds the messages of the first world. A second session number keeps those
  // for Ann out of the check below.
  SessionId t = enter("Bea", 2);
  report(t, kWorldHome);
  run(100);
  for (const auto& m : outbox.with(t, "MONSTERLONG")) EXPECT_EQ(text::parseInt32(lines(m)[42]), 0);
}

TEST_F(WorldTest, LevelUpAcceptsOnlyAValidRequestAndIsSaved) {
  makeWorld();
  SessionId s = enter("Ann");
  report(s, kWorldHome);
  world->levelUp(s, {13, 10, 10, 12});
  EXPECT_EQ(me().record.level, 1) << "not enough experience yet";
  // Written straight into the live record, one point past the threshold, to skip the fighting.
  world->player(s)->record.xp = rules::nextLevelXp(1) + 1;
  // From 10 in each attribute, a level grants exactly 5 points and none may fall. These add 4, add
  // 5 while lowering one to 9, add 0 and add 4.
  for (protocol::LevelUp bad : {protocol::LevelUp{13, 10, 10, 11}, protocol::LevelUp{16, 9, 10, 10},
                                protocol::LevelUp{10, 10, 10, 10}, protocol::LevelUp{11, 11, 11, 11}}) {
    world->levelUp(s, bad);
    EXPECT_EQ(me().record.level, 1);
  }
  outbox.clear();
  world->levelUp(s, {13, 10, 10, 12});
  EXPECT_EQ(me().record.level, 2);
  run(100);
  auto own = lastPlayerShort(s, me().record.uid);
  ASSERT_EQ(own.size(), 30u);
  EXPECT_EQ(text::parseInt32(own[17]), 2);
  EXPECT_EQ(text::parseInt32(own[19]), rules::nextLevelXp(2));
  EXPECT_EQ(text::parseInt32(own[20]), 13);
  EXPECT_EQ(text::parseInt32(own[23]), 12);
  // The maximum health is worked out anew from the raised attributes and the new level.
  EXPECT_FLOAT_EQ(text::parseFloat(own[11]), rules::maxHp({13, 10, 10, 12}, 2));
  // Read back while the player is still in the world, so the level-up itself must have saved it.
  auto saved = store.character(me().record.uid);
  EXPECT_EQ(saved->level, 2);
  EXPECT_EQ(saved->strength, 13);
  EXPECT_EQ(saved->vitality, 12);
  // This request again adds 5 points and lowers none, so only the missing experience can hold it
  // back.
  world->levelUp(s, {14, 11, 11, 14});
  EXPECT_EQ(me().record.level, 2) << "the next level needs more experience again";
}

TEST_F(WorldTest, PlayersSeeEachOtherAndTheWalkersWithTheirColours) {
  makeWorld(0, 3);
  SessionId a = enter("Ann", 1), b = enter("Bob", 2);
  report(a, kWorldHome);
  report(b, geo::offset(kWorldHome, 50, 0));
  // A little over a second, so that each player's batch has come round at least once.
  run(1100);
  auto bobUid = world->player(b)->record.uid;
  auto aboutBob = lastPlayerShort(a, bobUid);
  ASSERT_EQ(aboutBob.size(), 30u);
  EXPECT_EQ(aboutBob[2], "Bob");
  EXPECT_FALSE(lastPlayerShort(b, world->player(a)->record.uid).empty());

  ASSERT_EQ(world->simulatedPlayers().size(), 3u);
  std::set<int> colours;
  for (const auto& [uid, w] : world->simulatedPlayers()) {
    auto l = lastPlayerShort(a, uid);
    ASSERT_EQ(l.size(), 30u);
    EXPECT_TRUE(text::parseBool(l[27]));
    colours.insert(text::parseInt32(l[29]));
  }
  // Three walkers and three different values, so no two of them share a colour.
  EXPECT_EQ(colours, (std::set<int>{2, 3, 4}));
  // They walk.
  auto before = world->simulatedPlayers().begin()->second.position;
  run(20000);
  auto after = world->simulatedPlayers().begin()->second.position;
  EXPECT_GT(geo::distance(before, after), 1.0);
}

TEST_F(WorldTest, AMovedOriginSendsTheQuestPlacesAgainInTheNewFrame) {
  makeWorld();
  SessionId s = enter("Ann");
  report(s, kWorldHome);
  auto first = lines(outbox.with(s, "QUESTDATALONG")[0]);
  // The origin moves 10 m along the first axis. The quest's place stays where it is on the ground,
  // so field 25 drops by 10 and field 24 keeps its value.
  report(s, geo::offset(kWorldHome, 10, 0), true);
  auto again = outbox.with(s, "QUESTDATALONG");
  ASSERT_EQ(again.size(), 2u);
  auto moved = lines(again[1]);
  // The same stage is sent again, not a new one.
  EXPECT_EQ(moved[1], first[1]);
  EXPECT_NEAR(text::parseDouble(moved[25]), text::parseDouble(first[25]) - 10, 1e-6);
  EXPECT_NEAR(text::parseDouble(moved[24]), text::parseDouble(first[24]), 1e-6);
}

TEST_F(WorldTest, LeavingSavesThePlayerAndMonstersGiveUpOnIt) {
  makeWorld();
  SessionId s = enter("Ann");
  // Away from kWorldHome, so the saved position can only have come from this report.
  report(s, geo::offset(kWorldHome, 3, 4));
  auto wolf = world->spawnMonster(*monsterKind(1), 1, geo::offset(kWorldHome, 10, 4), false);
  run(1000);
  ASSERT_EQ(world->monster(wolf)->state, World::MonsterState::Chase);
  // Copied now, because me() must not be used once the player has left.
  auto uid = me().record.uid;
  world->leave(s);
  EXPECT_FALSE(world->has(s));
  // The chase ends inside leave itself, before the clock moves again.
  EXPECT_NE(world->monster(wolf)->state, World::MonsterState::Chase);
  auto saved = store.character(uid);
  ASSERT_TRUE(saved->latitude);
  EXPECT_DOUBLE_EQ(*saved->latitude, geo::offset(kWorldHome, 3, 4).latitude);
  run(2000);
  EXPECT_TRUE(world->monsters().empty()) << "no player near, no monsters";
}

// A report farther than anyone travels in the time since moves the player, but builds
// no terrain for it; once reports agree with one another for a while, the player is
// trusted there and the ground comes.
TEST_F(WorldTest, TeleportsMoveThePlayerButBuildNoTerrainUntilTheReportsAgree) {
  makeWorld();
  SessionId s = enter("Ann");
  report(s, kWorldHome);
  ASSERT_EQ(outbox.with(s, "TERRAINCHUNKDATA").size(), 9u);
  outbox.clear();
  geo::Point at = kWorldHome;
  for (int i = 0; i < 50; ++i) {  // ten a second, each 2 km from the last
    run(100);
    at = geo::offset(at, 2000, 0);
    report(s, at);
  }
  EXPECT_TRUE(outbox.with(s, "TERRAINCHUNKDATA").empty());
  run(100);
  auto own = lastPlayerShort(s, me().record.uid);
  ASSERT_FALSE(own.empty());
  EXPECT_DOUBLE_EQ(text::parseDouble(own[8]), at.longitude) << "the world has the player where it said";

  for (std::int64_t waited = 1000; waited <= World::kSettleMs; waited += 1000) {
    EXPECT_TRUE(outbox.with(s, "TERRAINCHUNKDATA").empty()) << waited;
    run(1000);
    report(s, geo::offset(at, static_cast<double>(waited) / 1000.0, 0));
  }
  auto chunks = outbox.with(s, "TERRAINCHUNKDATA");
  ASSERT_EQ(chunks.size(), 9u);
  EXPECT_EQ(text::parseInt32(lines(chunks[0])[2]), terrain::chunkId(terrain::chunkAt(me().position)));
}

TEST_F(WorldTest, AMoveIsTrustedWhenNoFasterThanATrainOverTheTimeSinceTheLastReport) {
  makeWorld();
  // From a metre short of a chunk's eastern edge, so that every move east enters the next chunk.
  const geo::Point start{47.375, 8.54 - 1.0 / geo::kMetresPerDegree};
  struct Case {
    const char* what;
    std::int64_t gapMs;
    double metres;
    bool trusted;
  } cases[] = {
      {"a step over the edge", 1000, 2, true},
      {"a second of a fast train", 1000, 95, true},
      {"a minute in a tunnel by car", 60000, 1500, true},
      {"1.5 km in a second", 1000, 1500, false},
      {"across the world", 1000, 5e6, false},
  };
  SessionId session = 1;
  for (const Case& c : cases) {
    SessionId s = enter("P" + std::to_string(session), session);
    ++session;
    report(s, start);
    outbox.clear();
    run(c.gapMs);
    report(s, geo::offset(start, c.metres, 0));
    EXPECT_EQ(!outbox.with(s, "TERRAINCHUNKDATA").empty(), c.trusted) << c.what;
    world->leave(s);
  }
}

TEST_F(WorldTest, AReachStageIsCreditedOnlyToAnArrivalNoFasterThanOnFoot) {
  makeWorld();
  store.createAccount("ann", "ann@example.org", "h");
  auto ann = store.createCharacter(store.findAccount("ann")->id, "Ann", {}, 0);
  const geo::Point place = geo::offset(kWorldHome, 0, 80);
  store.createQuest(ann->uid, 2, place.latitude, place.longitude, 0);
  world->enter(1, *ann);
  auto completed = [&] { return store.openQuests(ann->uid).empty() || store.openQuests(ann->uid)[0].templateId != 2; };
  report(1, kWorldHome);
  run(1000);
  report(1, place);  // 80 m in a second
  EXPECT_FALSE(completed());
  run(1000);
  report(1, kWorldHome);
  walk(1, kWorldHome, place);
  EXPECT_TRUE(completed());

  // A new session whose first report is on the place has not arrived there: the
  // character was last saved 80 m away a moment ago.
  store.createAccount("bob", "bob@example.org", "h");
  auto bob = store.createCharacter(store.findAccount("bob")->id, "Bob", {}, 0);
  store.createQuest(bob->uid, 2, place.latitude, place.longitude, 0);
  bob->latitude = kWorldHome.latitude;
  bob->longitude = kWorldHome.longitude;
  bob->lastPlayed = now / 1000;
  store.saveCharacter(*bob);
  world->enter(2, *store.character(bob->uid));
  report(2, place);
  run(1000);
  report(2, place);
  EXPECT_EQ(store.openQuests(bob->uid).at(0).templateId, 2);
  // Once the time it takes has passed, standing there counts.
  run(5000);
  report(2, place);
  EXPECT_TRUE(store.openQuests(bob->uid).empty() || store.openQuests(bob->uid)[0].templateId != 2);
}

}  // namespace
}  // namespace meridian::server

namespace meridian::server {
namespace {

// Keeps, for each player, how many messages it was sent in each 100 ms of server
// time, and when each character was last reported to it.
class CountingOutbox : public Outbox {
 public:
  using Outbox::send;
  // Counts every message, of whatever kind, in the 100 ms slot of the current time. For reports
  // about characters it also reads the uid from the second line and measures the time since the
  // last report about it to the same session.
  void send(SessionId session, const Message& message) override {
    ++perSlot[session][*now / 100];
    const std::string_view keyword = text::keyword(message->text());
    if (keyword == "PLAYERSHORT" || keyword == "MONSTERLONG") {
      const std::string& t = message->text();
      const std::size_t from = t.find('\n') + 1;
      std::int64_t uid = text::parseInt64(std::string_view(t).substr(from, t.find('\n', from) - from));
      std::int64_t& last = lastReport[session][uid];
      // 0 means not reported yet, so the wait for a first report does not count as a gap.
      if (last != 0) longestGap = std::max(longestGap, *now - last);
      last = *now;
    }
  }
  void close(SessionId, std::string_view) override {}

  // Points at the test's own clock. It must be set before the world sends anything, since send
  // reads through it unchecked.
  const std::int64_t* now = nullptr;
  std::unordered_map<SessionId, std::unordered_map<std::int64_t, int>> perSlot;
  std::unordered_map<SessionId, std::unordered_map<std::int64_t, std::int64_t>> lastReport;
  // The longest over all sessions and all characters, monsters included.
  std::int64_t longestGap = 0;
};

TEST(WorldCrowd, ThreeHundredPlayersInOnePlaceStayWithinTheMessageLimitAndAllInViewStayFresh) {
  meridian::testing::TempDir dir;
  store::Store store(dir.path() / "crowd.db");
  CountingOutbox outbox;
  std::int64_t now = 0;
  outbox.now = &now;
  WorldSettings settings;  // 24 monsters a player and walkers, as the server runs
  World world(store, outbox, settings, 11);
  constexpr int kPlayers = 300;
  std::vector<std::int64_t> uids;
  for (int i = 0; i < kPlayers; ++i) {
    std::string name = "p" + std::to_string(i);
    store.createAccount(name, name + "@example.org", "h");
    auto c = store.createCharacter(store.findAccount(name)->id, name, {}, 0);
    world.enter(static_cast<SessionId>(i + 1), *c);
    uids.push_back(c->uid);
  }
  for (int i = 0; i < kPlayers; ++i) {
    protocol::Location l;
    // A grid of 20 by 15 at 1 m spacing. The far corner, i = 299, is at (19, 14), so everyone
    // stands well inside everyone else's view.
    geo::Point at = geo::offset(kWorldHome, i % 20, i / 20);
    l.latitude = at.latitude;
    l.longitude = at.longitude;
    world.location(static_cast<SessionId>(i + 1), l);
  }
  constexpr std::int64_t kRun = 20'000;
  while (now < kRun) world.advance(now += 100);

  const int limit = settings.maxMessagesPerSecond;
  for (const auto& [session, slots] : outbox.perSlot) {
    // The window starts at every slot, not only at full seconds, so a burst across a boundary is
    // caught too: slot 95 covers 9500 to 10499 ms.
    for (std::int64_t slot = 0; slot <= kRun / 100; ++slot) {
      int second = 0;
      for (std::int64_t k = slot; k < slot + 10; ++k) {
        // A slot without messages has no entry and adds nothing.
        auto it = slots.find(k);
        if (it != slots.end()) second += it->second;
      }
      ASSERT_LE(second, limit) << "session " << session << " in the second from " << slot * 100 << " ms";
    }
  }
  // Every other player was reported to every player within the first 5 s, and never
  // went longer than 5 s without a report after that.
  for (const auto& [session, reports] : outbox.lastReport) {
    for (std::int64_t uid : uids) {
      auto it = reports.find(uid);
      ASSERT_NE(it, reports.end()) << "player " << uid << " never reported to session " << session;
      // longestGap only grows when another report arrives, so a character that simply fell silent
      // would not show in it. This check on the last report catches that case.
      EXPECT_GE(it->second, kRun - settings.maxUpdateAgeMs);
    }
  }
  EXPECT_LE(outbox.longestGap, settings.maxUpdateAgeMs);
}

}  // namespace
}  // namespace meridian::server
