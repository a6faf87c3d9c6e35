#pragma once
// The message forms both sides speak: every keyword, and the name of every line of
// every message and of every value of every command. The server formats its messages
// and parses the commands through these names, the client reads its messages and
// writes its commands through them, so a line moved here moves on both sides.
//
// A server message is its keyword and a blank on line 0, its fields on the lines that
// follow, split at line feeds; the forms below name lines 1, 2, ... (line 0 is always
// the keyword). A command is its keyword and blank-separated values; the forms name
// values 1, 2, ... in the same way. Lines are named after the client's record fields
// they fill; lines the client does not read after what the server puts there.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace meridian::wire {

namespace keyword {

// The server's messages, in the order of the client's dispatch table.
inline constexpr std::string_view kCharSelectFailed = "CHARSELECTFAILED";
inline constexpr std::string_view kCharacterList = "LCL";         // logged in, no character yet
inline constexpr std::string_view kLoginFailedBd = "LFLBD";       // read as "LFL"; the server never sends it
inline constexpr std::string_view kLoginFailed = "LFL";           // unknown name or wrong password, alike
inline constexpr std::string_view kLoginWithCharacter = "LCLWC";  // logged in, straight into the game
inline constexpr std::string_view kPing = "PING";
inline constexpr std::string_view kCharSelected = "CHARSELECTED";
inline constexpr std::string_view kLogout = "LOGOUT";
inline constexpr std::string_view kRefused = "No!";  // and after a blank, why
inline constexpr std::string_view kTerrainChunkData = "TERRAINCHUNKDATA";
inline constexpr std::string_view kMonsterLong = "MONSTERLONG";
inline constexpr std::string_view kMonsterDespawned = "MONSTERDESPAWNED";
inline constexpr std::string_view kPlayerShort = "PLAYERSHORT";
inline constexpr std::string_view kItemLong = "ITEMLONG";
inline constexpr std::string_view kInventoryLong = "INVENTORYLONG";
inline constexpr std::string_view kAccountCreateFailWtf = "ACCOUNTCREATEFAILWTF";
inline constexpr std::string_view kAccountCreateFailInUse = "ACCOUNTCREATEFAILINUSE";
inline constexpr std::string_view kAccountCreateSuccess = "ACCOUNTCREATESUCCESS";
inline constexpr std::string_view kMonsterDamageShort = "MONSTERDAMAGESHORT";
inline constexpr std::string_view kQuestDataLong = "QUESTDATALONG";
inline constexpr std::string_view kClientEffectUpdate = "CLIENTEFEECTUPDATE";  // spelled so on the wire
inline constexpr std::string_view kSfx = "SFX";

// The client's commands.
inline constexpr std::string_view kLogin = "LOGIN";
inline constexpr std::string_view kAccountCreation = "ACCOUNTCREATION";
inline constexpr std::string_view kCharSelect = "CHARSELECT";
inline constexpr std::string_view kCharCreateNew = "CHARCREATENEW";
inline constexpr std::string_view kPlayerTargetSelect = "PLAYERTARGETSELECT";
inline constexpr std::string_view kLocation = "LOCATION";
inline constexpr std::string_view kPlayerDoAttack = "PLAYERDOATTACK";
inline constexpr std::string_view kLevelMePlease = "LEVELMEPLEASE";
inline constexpr std::string_view kPong = "PONG";  // the answer to a PING is "PONG PING"
inline constexpr std::string_view kDebug = "DEBUG";

}  // namespace keyword

// --- the server's messages ------------------------------------------------------

// "LCLWC" and "CHARSELECTED": the character the player plays and its inventory.
namespace entry {
enum Line : std::size_t { name = 1, localPlayerUID, localPlayerInventoryUID };
inline constexpr std::size_t kLines = localPlayerInventoryUID + 1;
}  // namespace entry

// "PLAYERSHORT": one player around the client, the player's own character included.
namespace playershort {
enum Line : std::size_t {
  UID = 1,
  name,
  title,
  CurrentTargetUID,
  currentTargetPlayer,
  currentTargetMonster,
  latitude,
  longitude,
  height,
  HP,
  MAXHP,
  MP,
  MAXMP,
  SP,
  MAXSP,
  heading,
  level,
  XP,
  nextLevelXP,
  strength,
  agility,
  mind,
  vitality,
  isDead,
  inventoryUID,
  kills,
  isSimulated,
  currentTargetDistance,
  colorInt
};
inline constexpr std::size_t kLines = colorInt + 1;
static_assert(kLines == 30);
}  // namespace playershort

// "MONSTERLONG": one monster around the client; the velocity is in metres per second.
namespace monsterlong {
enum Line : std::size_t {
  UID = 1,
  name,
  level,
  kind,
  strength,
  agility,
  mind,
  vitality,
  noticeRange,
  attackRange,
  walkSpeed,
  state,
  latitude,
  longitude,
  height,
  velocityEast,
  velocityNorth,
  velocityUp,
  CurrentTargetUID,
  HP,
  MAXHP,
  MP,
  MAXMP,
  SP,
  MAXSP,
  heading,
  currentTargetPlayer,
  currentTargetMonster,
  isDead,
  isStunned,
  isBurning,
  homeLatitude,
  homeLongitude,
  xpReward,
  attackDamage,
  attackInterval,
  chaseSpeed,
  age,
  colorInt,
  aggressive,
  currentTargetDistance,
  inventoryStackCount
};
inline constexpr std::size_t kLines = inventoryStackCount + 1;
static_assert(kLines == 43);
}  // namespace monsterlong

// "MONSTERDESPAWNED"
namespace monsterdespawned {
enum Line : std::size_t { UID = 1 };
inline constexpr std::size_t kLines = UID + 1;
}  // namespace monsterdespawned

// "MONSTERDAMAGESHORT": the damage dealt to a monster.
namespace monsterdamageshort {
enum Line : std::size_t { UID = 1, amount };
inline constexpr std::size_t kLines = amount + 1;
}  // namespace monsterdamageshort

// "QUESTDATALONG": one quest stage. The place fields are metres in the client's
// local frame: Lat north, Long east.
namespace questdatalong {
enum Line : std::size_t {
  UID = 1,
  Prerequisite1UID,
  Prerequisite2UID,
  Prerequisite3UID,
  Prerequisite4UID,
  TriggeredQuest1UID,
  TriggeredQuest2UID,
  xpBaseReward,
  xpLevelRewardMultiplier,
  goldReward,
  itemRewardUID,
  itemRewardType,
  itemRewardSubtype,
  itemRewardCount,
  questSeriesTitle,
  questSeriesDescription,
  title,
  description,
  conclusionString,
  failureString,
  questType,
  questTarget,
  count,
  locationLat,
  locationLong,
  locationRadiusMeters,
  requiredClass,
  requiredLevel,
  skillRequired,
  requiredLocationLat,
  requiredLocationLong,
  RequiredLocationRadius,
  forceGiveQuestOnArrival,
  questRepeatable,
  NPCUID,
  forceGiveQuestOnNPCInteraction,
  timeQuestStarted,
  timeQuestCompleted,
  completed,
  failed,
  countCW
};
inline constexpr std::size_t kLines = countCW + 1;
static_assert(kLines == 42);
}  // namespace questdatalong

// "ITEMLONG": one item stack.
namespace itemlong {
enum Line : std::size_t { UID = 1, containingInventoryUID, itemCount, name, itemTypeName, isEquipped };
inline constexpr std::size_t kLines = isEquipped + 1;
}  // namespace itemlong

// "INVENTORYLONG": one inventory. The owner UIDs and flags come in the reverse of the
// client record's order; line stackCount holds N, and the N lines from firstStack on
// the UIDs of the stacks, in display order.
namespace inventorylong {
enum Line : std::size_t {
  inventoryUID = 1,
  lat,
  lon,
  owningFactionUID,
  owningNonPlayerUID,
  owningPlayerUID,
  ownedByFaction,
  ownedByNonPlayer,
  ownedByPlayer,
  InWorldSpace,
  stackCount,
  firstStack
};
}  // namespace inventorylong

// "CLIENTEFEECTUPDATE": an effect on a character (the server tells only those on the
// player's own). characterUID carries it, sourceUID caused it, effectUID is its kind,
// activeUID this instance, which later updates name again.
namespace effectupdate {
enum Line : std::size_t {
  characterUID = 1,
  sourceUID,
  effectUID,
  activeUID,
  effectLabel,
  AppliedEffect,
  duration,
  magnitude
};
inline constexpr std::size_t kLines = magnitude + 1;
}  // namespace effectupdate

// "SFX": a visual effect on the player or monster with the UID.
namespace sfx {
enum Line : std::size_t { kind = 1, isPlayer, isMonster, UID };
inline constexpr std::size_t kLines = UID + 1;
inline constexpr std::int32_t kFlames = 1;  // the one kind there is
}  // namespace sfx

// "TERRAINCHUNKDATA": ASCII header lines, then the marker and, right after it, the
// binary height block of blockLength bytes.
namespace terrainchunk {
enum Line : std::size_t { resolution = 1, chunkId, latitude, longitude, blockLength, marker };
inline constexpr std::string_view kMarker = "TERRAINDATASTARTS";
}  // namespace terrainchunk

// --- the client's commands -------------------------------------------------------

// "ACCOUNTCREATION"
namespace accountcreation {
enum Value : std::size_t { username = 1, digest, email };
inline constexpr std::size_t kValues = email;
}  // namespace accountcreation

// "PLAYERTARGETSELECT": the current target.
namespace playertargetselect {
enum Value : std::size_t { UID = 1, isPlayer, isMonster };
inline constexpr std::size_t kValues = isMonster;
}  // namespace playertargetselect

// "LOCATION": where the phone is, the client's own figures, and whether the client
// moved its local frame's origin to this position.
namespace location {
enum Value : std::size_t {
  latitude = 1,
  longitude,
  altitude,
  heading,
  frameRate,
  avgMessagesHandledPerFrame,
  avgFrameDelta,
  avgLocalMonsters,
  colorInt,
  originReset
};
inline constexpr std::size_t kValues = originReset;
}  // namespace location

// "PLAYERDOATTACK": an ability on the current target (UID -1: none).
namespace playerdoattack {
enum Value : std::size_t { UID = 1, firstAbility, ability, isPlayer, isMonster };
inline constexpr std::size_t kValues = isMonster;
}  // namespace playerdoattack

// "LEVELMEPLEASE": the points given to each attribute.
namespace levelmeplease {
enum Value : std::size_t { strength = 1, agility, mind, vitality };
inline constexpr std::size_t kValues = vitality;
}  // namespace levelmeplease

}  // namespace meridian::wire
