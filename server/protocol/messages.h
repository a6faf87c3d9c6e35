#pragma once
// Every message the server sends, one function per form. A message is its keyword,
// a blank, and its fields on the lines that follow (the client takes the text before
// the first blank as the keyword and reads fields by line number). The keywords and
// the lines of each form are the client's too: wire/message_forms.h.
// Numbers use the text conventions of wire/text.h.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "wire/message_forms.h"

namespace meridian::server::protocol {

// Answers without fields.
std::string loginFailed();            // "LFL": unknown name or wrong password, alike
std::string characterList();          // "LCL": logged in, no character yet
std::string characterSelectFailed();  // "CHARSELECTFAILED"
std::string accountCreated();         // "ACCOUNTCREATESUCCESS"
std::string accountNameInUse();       // "ACCOUNTCREATEFAILINUSE"
std::string accountInvalid();         // "ACCOUNTCREATEFAILWTF"
std::string ping();                   // "PING"; the client answers "PONG PING"
std::string logout();                 // "LOGOUT"; the client quits
// "No! " and why the server ends or refuses the connection: the client quits on the
// keyword, and a person reading the traffic sees the reason.
std::string refused(std::string_view reason);

// "LCLWC" (logged in, straight into the game) and "CHARSELECTED" share their lines.
std::string loginWithCharacter(std::string_view name, std::int64_t characterUid, std::int64_t inventoryUid);
std::string characterSelected(std::string_view name, std::int64_t characterUid, std::int64_t inventoryUid);

struct PlayerShort {
  std::int64_t uid = 0;
  std::string name, title;
  std::int64_t targetUid = 0;  // 0: no target
  bool targetIsPlayer = false, targetIsMonster = false;
  double latitude = 0, longitude = 0, height = 0;
  float hp = 0, maxHp = 0, mp = 0, maxMp = 0, sp = 0, maxSp = 0, heading = 0;
  int level = 1, xp = 0, nextLevelXp = 0;
  int strength = 0, agility = 0, mind = 0, vitality = 0;
  bool dead = false;
  std::int64_t inventoryUid = 0;
  int kills = 0;
  bool simulated = false;
  float targetDistance = 1000;  // the client's value with nothing targeted
  int colorInt = 1;
};
std::string playerShort(const PlayerShort& p);

struct MonsterLong {
  std::int64_t uid = 0;
  std::string name;
  int level = 1, kind = 0;
  int strength = 0, agility = 0, mind = 0, vitality = 0;
  float noticeRange = 0, attackRange = 0, walkSpeed = 0;
  std::string state;  // "idle", "wander", "chase", "return" or "dead"
  double latitude = 0, longitude = 0, height = 0;
  double velocityEast = 0, velocityNorth = 0, velocityUp = 0;  // metres per second
  std::int64_t targetUid = 0;
  float hp = 0, maxHp = 0, mp = 0, maxMp = 0, sp = 0, maxSp = 0;
  float heading = 0;
  bool dead = false, stunned = false, burning = false;
  double homeLatitude = 0, homeLongitude = 0;
  int xpReward = 0;
  float attackDamage = 0, attackInterval = 0, chaseSpeed = 0, age = 0;
  bool aggressive = false;
  float targetDistance = 0;
  int inventoryStackCount = 0;
};
std::string monsterLong(const MonsterLong& m);
std::string monsterDespawned(std::int64_t uid);
std::string monsterDamage(std::int64_t uid, float amount);

// The place fields are metres in the client's local frame: Lat north, Long east.
struct QuestStage {
  std::int64_t uid = 0;
  std::int64_t prerequisites[4] = {0, 0, 0, 0};
  std::int64_t triggered[2] = {0, 0};
  float xpBaseReward = 0, xpLevelRewardMultiplier = 0;
  int goldReward = 0;
  std::int64_t itemRewardUid = 0;
  int itemRewardType = 0, itemRewardSubtype = 0, itemRewardCount = 0;
  std::string seriesTitle, seriesDescription, title, description, conclusion, failure;
  int questType = 0;
  std::int64_t questTarget = 0;
  int count = 0;
  double locationLat = 0, locationLong = 0, locationRadius = 0;
  int requiredClass = 0, requiredLevel = 0;
  std::int64_t skillRequired = 0;
  double requiredLocationLat = 0, requiredLocationLong = 0, requiredLocationRadius = 0;
  bool forceGiveOnArrival = false, repeatable = false;
  std::int64_t npcUid = 0;
  bool forceGiveOnNpcInteraction = false;
  std::int64_t timeStarted = 0, timeCompleted = 0;
  bool completed = false, failed = false;
  int countDone = 0;
};
std::string questDataLong(const QuestStage& q);

struct Item {
  std::int64_t uid = 0, inventoryUid = 0;
  int count = 1;
  std::string name, typeName;
  bool equipped = false;
};
std::string itemLong(const Item& item);

struct Inventory {
  std::int64_t uid = 0;
  double latitude = 0, longitude = 0;
  std::int64_t owningFactionUid = 0, owningNonPlayerUid = 0, owningPlayerUid = 0;
  bool ownedByFaction = false, ownedByNonPlayer = false, ownedByPlayer = false, inWorldSpace = false;
  std::vector<std::int64_t> stacks;  // item UIDs in display order
};
std::string inventoryLong(const Inventory& inventory);

// Values of the client's EffectType.
enum class EffectType : int {
  Error = 0,
  CombatDamage = 1,
  Hp = 2,
  HpRegen = 3,
  Mp = 4,
  MpRegen = 5,
  Sp = 6,
  SpRegen = 7,
  StunParalyze = 8,
  PrimaryAttackAtHalfDamage = 9,
  DeathState = 10,
  ResurrectionSickness = 11
};
struct Effect {
  std::int64_t characterUid = 0;  // who carries it
  std::int64_t sourceUid = 0;     // who caused it
  std::int64_t effectUid = 0;     // the kind of effect
  std::int64_t activeUid = 0;     // this instance; later updates name it again
  std::string label;
  EffectType type = EffectType::Error;
  float duration = 0;  // seconds left
  float magnitude = 0;
};
std::string effectUpdate(const Effect& e);

// "SFX": kind 1 is flames on the named character.
constexpr int kFlames = wire::sfx::kFlames;
std::string specialEffect(int kind, bool onPlayer, bool onMonster, std::int64_t uid);

// "TERRAINCHUNKDATA": ASCII header lines, then the marker and the binary height block
// (little-endian int16, column after column). The result holds raw bytes, not UTF-8.
namespace terrainchunk {
constexpr int kResolutionCode = 1;
constexpr int kSamples = 151;
}  // namespace terrainchunk
std::string terrainChunkData(std::int32_t chunkId, double latitude, double longitude,
                             std::span<const std::int16_t> columnMajorHeights);

// A client text field made safe for one line: line breaks become blanks.
std::string oneLine(std::string_view text);

}  // namespace meridian::server::protocol
