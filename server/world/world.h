#pragma once
// The shared world: players where their location reports put them, monsters that
// spawn around them, wander, notice and fight them, a few simulated players walking
// about, combat, loot, quests and level-ups. It runs on one thread, moves in fixed
// ticks of a time it is given, and speaks only through its Outbox, so it can be
// driven without sockets.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <memory_resource>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/log.h"
#include "server/protocol/commands.h"
#include "server/protocol/messages.h"
#include "server/server_settings.h"
#include "server/store/store.h"
#include "server/world/geo.h"
#include "server/world/monster_kinds.h"
#include "server/world/outbox.h"
#include "server/world/rng.h"
#include "server/world/rules.h"
#include "server/world/second_window.h"
#include "server/world/spatial_grid.h"
#include "server/world/terrain.h"

namespace meridian::server {

namespace batch {
struct Work;
}

// UIDs of the world's own characters, far above the database's character UIDs.
constexpr std::int64_t kSimulatedPlayerUidBase = 1'000'000'000'000;
constexpr std::int64_t kMonsterUidBase = 2'000'000'000'000;

class World {
 public:
  // An effect on a player, told to its client with CLIENTEFEECTUPDATE.
  struct Effect {
    std::int64_t activeUid = 0, effectUid = 0, sourceUid = 0;
    std::string label;
    protocol::EffectType type = protocol::EffectType::Error;
    std::int64_t untilMs = 0;
    float perSecond = 0;  // damage (CombatDamage) or healing (HpRegen) each second
    std::int64_t nextTickMs = 0;
  };

  struct Target {
    std::int64_t uid = 0;
    bool isPlayer = false, isMonster = false;
  };

  // A place the player was reported at, and when (server time).
  struct Fix {
    geo::Point at;
    std::int64_t ms = 0;
  };

  struct Player {
    SessionId session = 0;
    store::Character record;
    rules::Attributes attributes;
    float hp = 0, mp = 0, sp = 0;
    bool placed = false;          // a location report has arrived
    geo::Point position, origin;  // origin: the client's local frame
    float heading = 0;
    Target target;
    std::array<std::int64_t, rules::kAbilities.size()> readyAtMs{};
    std::int64_t deadUntilMs = 0;   // 0: alive
    std::int64_t graceUntilMs = 0;  // monsters leave a player alone after it stood up again
    std::vector<Effect> effects;
    std::vector<store::QuestProgress> quests;  // open stages
    struct Known {
      std::int64_t sentMs = 0;  // when its last report went out
      bool toldDead = false;
    };
    std::unordered_map<std::int64_t, Known> knownMonsters;          // told to the client
    std::vector<std::int64_t> crowdedOut;                           // known monsters the last batch had no room for
    std::unordered_map<std::int64_t, std::int64_t> seenCharacters;  // players and walkers told, and when
    std::vector<std::int64_t> chasers;                              // monsters going for it
    SecondWindow events;  // other characters' events sent to it in the last second
    std::int64_t nextBatchMs = 0, lastSaveMs = 0;
    bool ownDirty = false;       // its own PLAYERSHORT goes out at the next tick
    bool positionDirty = false;  // position or colour not yet written since positionChangedMs
    std::int64_t positionChangedMs = 0;
    std::optional<terrain::ChunkKey> chunk;
    // Where the world last trusted the player to be: its first report, one that moved
    // it no faster than kTravelSpeed from the last trusted one, or the end of
    // kSettleMs of reports that agree with one another after a jump. Terrain is sent
    // only for trusted reports.
    Fix trusted;
    std::optional<Fix> jumpStart, jumpLast;  // reports since a jump, while they agree
    // The last place reached no faster than kArrivalSpeed from the one before (from
    // where the character was saved, or where its quest stage began): a reach stage is
    // credited only to such an arrival.
    Fix walked;
    bool alive() const { return deadUntilMs == 0; }
  };

  enum class MonsterState { Idle, Wander, Chase, Return, Dead };

  struct Monster {
    std::int64_t uid = 0;
    const MonsterKind* kind = nullptr;
    int level = 1;
    geo::Point position, home, waypoint;
    double velocityEast = 0, velocityNorth = 0;
    float heading = 0;
    float hp = 0, maxHp = 0, mp = 0, maxMp = 0, sp = 0, maxSp = 0;
    MonsterState state = MonsterState::Idle;
    std::int64_t stateUntilMs = 0;
    SessionId targetSession = 0;  // the player it goes for
    std::int64_t nextAttackMs = 0, stunnedUntilMs = 0;
    std::int64_t burnUntilMs = 0, burnNextMs = 0;
    float burnPerSecond = 0;
    SessionId burnSource = 0;
    std::vector<store::NewItem> loot;
    std::int64_t spawnedMs = 0, diedMs = 0;
    std::vector<SessionId> knownBy;  // sessions whose clients were told of it
    bool alive() const { return state != MonsterState::Dead; }
  };

  struct SimulatedPlayer {
    std::int64_t uid = 0;
    std::string name;
    int colorInt = 1, level = 1;
    rules::Attributes attributes;
    geo::Point position, home, waypoint;
    double speed = 1.2;
    float heading = 0;
    std::int64_t pauseUntilMs = 0;
  };

  // Position reports: a report farther from the last trusted place than kTravelSpeed
  // allows over the time since (plus a fix's error) is a jump, which moves the player
  // but builds no terrain; one that arrives faster than kArrivalSpeed completes no
  // reach stage. A long gap in the reports (a minute in a tunnel) allows as much more.
  static constexpr double kTravelSpeed = 100;      // m/s, the fastest trains
  static constexpr double kArrivalSpeed = 15;      // m/s, on foot or by bicycle
  static constexpr double kFixErrorMetres = 25;    // two fixes of a phone at rest differ by up to this
  static constexpr std::int64_t kSettleMs = 5000;  // reports agreeing this long after a jump are trusted

  World(store::Store& store, Outbox& outbox, const WorldSettings& settings, std::uint64_t seed);
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // Unix seconds at server time 0, for the times written to quests and characters.
  void setUnixTimeBase(std::int64_t unixSeconds) { unixBase_ = unixSeconds; }

  // A session's character comes in (items and inventory are sent at once; the rest
  // follows its first location report) or goes (saved).
  void enter(SessionId session, const store::Character& character);
  void leave(SessionId session);
  bool has(SessionId session) const { return players_.count(session) != 0; }
  std::optional<SessionId> sessionOf(std::int64_t characterUid) const;

  // False for a position that is not on the globe (a bad command).
  bool location(SessionId session, const protocol::Location& l);
  void selectTarget(SessionId session, const protocol::TargetSelect& t);
  void attack(SessionId session, const protocol::Attack& a);
  void levelUp(SessionId session, const protocol::LevelUp& l);

  // Moves the world on to `nowMs` (server time) in fixed ticks.
  void advance(std::int64_t nowMs);
  void saveAll();

  // Inspection and set-up.
  const Player* player(SessionId session) const;
  Player* player(SessionId session);
  const Monster* monster(std::int64_t uid) const;
  Monster* monster(std::int64_t uid);
  const std::map<std::int64_t, Monster>& monsters() const { return monsters_; }
  const std::map<std::int64_t, SimulatedPlayer>& simulatedPlayers() const { return simulated_; }
  std::int64_t spawnMonster(const MonsterKind& kind, int level, geo::Point at, bool withLoot);
  std::int64_t now() const { return now_; }

 private:
  // world.cpp: the ticks, the grids, chases.
  void tick();
  void movePlayer(Player& p, geo::Point to);
  void moveMonster(Monster& m, geo::Point to);
  void stopChase(Monster& m);
  // Every monster chasing the player stops and, alive, heads home.
  void sendChasersHome(Player& p);
  // A monster goes: despawned for every client told of it.
  void forgetMonster(std::int64_t uid);

  // players.cpp: a player's life in the world.
  void placeFirstTime(Player& p);

  // location_reports.cpp: what a report at `at` is: trusted (it moves `trusted`), and
  // an arrival (no faster than kArrivalSpeed from `walked`, which it moves).
  struct Move {
    bool trusted = true, arrived = false;
  };
  Move judgeMove(Player& p, geo::Point at);

  // reports.cpp: the reports of this tick, made once for everyone who is sent them,
  // and the player's own messages.
  const Message& report(const Player& p);
  const Message& report(const SimulatedPlayer& s);
  const Message& report(const Monster& m);
  protocol::PlayerShort describe(const Player& p) const;
  protocol::PlayerShort describe(const SimulatedPlayer& s) const;
  protocol::MonsterLong describe(const Monster& m) const;
  float targetDistance(const Player& p) const;
  void sendOwn(Player& p);
  void sendInventory(Player& p, const std::vector<store::Item>& changed);
  void sendEffect(Player& p, const Effect& e);

  // interest.cpp: who is told of what.
  // The once-a-second batch of what is in view (batch_policy.h chooses what goes),
  // closed by the player's own report.
  void sendBatch(Player& p);
  // Despawns, up to `room`, the monsters the client knows that are no longer in its
  // view; returns how many it sent.
  int despawnOutOfView(Player& p, int room);
  // An event about another character: sent to those who see `where`. It goes to a
  // player always when it is about the player itself, its target or a monster going
  // for it (`concerns`), else only within its share of messages for events.
  void sendToViewers(geo::Point where, const Message& message, std::int64_t aboutUid);
  void sendEvent(Player& p, const Message& message, std::int64_t aboutUid);
  bool concerns(const Player& p, std::int64_t uid) const;

  // saving.cpp
  void save(Player& p);
  void saveDuePositions();
  std::int64_t unixNow() const { return unixBase_ + now_ / 1000; }

  // simulated_players.cpp: the walkers.
  void updateSimulatedPlayers(double dt);
  void populateSimulatedPlayers();

  // monsters.cpp: spawning and behaviour.
  void populateMonsters();
  void updateMonster(Monster& m, double dt);
  bool moveToward(Monster& m, geo::Point to, double speed, double dt, double stopWithin);
  Player* eligibleTarget(const Monster& m);
  Player* nearestEligible(const Monster& m, double range);
  void startChase(Monster& m, Player& p);

  // combat.cpp: damage, deaths, effects, rewards, quests.
  void updatePlayer(Player& p, double dt);
  void damageMonster(Monster& m, float amount, Player* attacker);
  void killMonster(Monster& m, Player* killer);
  void damagePlayer(Player& p, float amount);
  void playerDies(Player& p);
  void addEffect(Player& p, std::int64_t effectUid, std::string label, protocol::EffectType type,
                 std::int64_t durationMs, float perSecond, std::int64_t sourceUid);
  // Experience earned, at the world's rate.
  int experience(int base) const;
  void giveXp(Player& p, int xp);
  void giveItem(Player& p, const store::NewItem& item);
  void startQuest(Player& p, int templateId);
  void sendQuests(Player& p);
  // A reach stage counts only with `arrived`: the report came no faster than kArrivalSpeed.
  void questProgress(Player& p, int type, bool arrived = false);
  void completeQuest(Player& p, store::QuestProgress& q);

  store::Store& store_;
  Outbox& outbox_;
  WorldSettings settings_;
  Rng rng_;
  std::int64_t now_ = 0, lastTickMs_ = 0, nextTickMs_ = 0, nextPopulateMs_ = 0;
  std::int64_t unixBase_ = 0;
  std::int64_t nextMonsterUid_ = kMonsterUidBase + 1, nextSimulatedUid_ = kSimulatedPlayerUidBase + 1;
  std::int64_t nextEffectUid_ = 1;
  std::map<SessionId, Player> players_;
  std::map<std::int64_t, Monster> monsters_;
  std::map<std::int64_t, SimulatedPlayer> simulated_;
  std::unordered_map<std::int64_t, SessionId> byCharacter_;  // players in the world by character UID
  // Placed players, monsters and walkers by where they are.
  SpatialGrid<Player> playerGrid_;
  SpatialGrid<Monster> monsterGrid_;
  SpatialGrid<SimulatedPlayer> walkerGrid_;
  // This tick's reports by UID, in nodes kept from tick to tick.
  std::pmr::unsynchronized_pool_resource reportNodes_;
  std::pmr::unordered_map<std::int64_t, Message> reports_{&reportNodes_};
  terrain::ChunkCache chunks_;
  // A batch's working lists, kept from batch to batch.
  std::unique_ptr<batch::Work> batchWork_;
  std::vector<std::int64_t> despawnWork_;
  log::SessionLines lines_;  // what a client's commands make the world log
};

const char* stateName(World::MonsterState s);

}  // namespace meridian::server
