#include "server/protocol/messages.h"

#include <stdexcept>

#include "wire/text.h"

namespace meridian::server::protocol {
namespace {

using text::formatBool;
using text::formatDouble;
using text::formatFloat;
using text::formatInt;

// The lines of one message, set by field number and joined with line feeds.
class Lines {
 public:
  Lines(std::string_view keyword, std::size_t count) : lines_(count) { lines_[0] = std::string(keyword) + " "; }
  std::string& operator[](std::size_t i) { return lines_.at(i); }
  void push(std::string value) { lines_.push_back(std::move(value)); }
  std::string join() const {
    std::string out;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
      if (i) out += '\n';
      out += lines_[i];
    }
    return out;
  }

 private:
  std::vector<std::string> lines_;
};

std::string entryLines(std::string_view keyword, std::string_view name, std::int64_t uid, std::int64_t inventory) {
  Lines l(keyword, entry::Count);
  l[entry::Name] = oneLine(name);
  l[entry::CharacterUid] = formatInt(uid);
  l[entry::InventoryUid] = formatInt(inventory);
  return l.join();
}

}  // namespace

std::string oneLine(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return out;
}

std::string loginFailed() { return "LFL"; }
std::string characterList() { return "LCL"; }
std::string characterSelectFailed() { return "CHARSELECTFAILED"; }
std::string accountCreated() { return "ACCOUNTCREATESUCCESS"; }
std::string accountNameInUse() { return "ACCOUNTCREATEFAILINUSE"; }
std::string accountInvalid() { return "ACCOUNTCREATEFAILWTF"; }
std::string ping() { return "PING"; }
std::string logout() { return "LOGOUT"; }
std::string refused(std::string_view reason) { return "No! " + oneLine(reason); }

std::string loginWithCharacter(std::string_view name, std::int64_t characterUid, std::int64_t inventoryUid) {
  return entryLines("LCLWC", name, characterUid, inventoryUid);
}

std::string characterSelected(std::string_view name, std::int64_t characterUid, std::int64_t inventoryUid) {
  return entryLines("CHARSELECTED", name, characterUid, inventoryUid);
}

std::string playerShort(const PlayerShort& p) {
  using namespace playershort;
  Lines l("PLAYERSHORT", Count);
  l[Uid] = formatInt(p.uid);
  l[Name] = oneLine(p.name);
  l[Title] = oneLine(p.title);
  l[TargetUid] = formatInt(p.targetUid);
  l[TargetIsPlayer] = formatBool(p.targetIsPlayer);
  l[TargetIsMonster] = formatBool(p.targetIsMonster);
  l[Latitude] = formatDouble(p.latitude);
  l[Longitude] = formatDouble(p.longitude);
  l[Height] = formatDouble(p.height);
  l[Hp] = formatFloat(p.hp);
  l[MaxHp] = formatFloat(p.maxHp);
  l[Mp] = formatFloat(p.mp);
  l[MaxMp] = formatFloat(p.maxMp);
  l[Sp] = formatFloat(p.sp);
  l[MaxSp] = formatFloat(p.maxSp);
  l[Heading] = formatFloat(p.heading);
  l[Level] = formatInt(p.level);
  l[Xp] = formatInt(p.xp);
  l[NextLevelXp] = formatInt(p.nextLevelXp);
  l[Strength] = formatInt(p.strength);
  l[Agility] = formatInt(p.agility);
  l[Mind] = formatInt(p.mind);
  l[Vitality] = formatInt(p.vitality);
  l[IsDead] = formatBool(p.dead);
  l[InventoryUid] = formatInt(p.inventoryUid);
  l[Kills] = formatInt(p.kills);
  l[IsSimulated] = formatBool(p.simulated);
  l[TargetDistance] = formatFloat(p.targetDistance);
  l[ColorInt] = formatInt(p.colorInt);
  return l.join();
}

std::string monsterLong(const MonsterLong& m) {
  using namespace monsterlong;
  Lines l("MONSTERLONG", Count);
  l[Uid] = formatInt(m.uid);
  l[Name] = oneLine(m.name);
  l[Level] = formatInt(m.level);
  l[Kind] = formatInt(m.kind);
  l[Strength] = formatInt(m.strength);
  l[Agility] = formatInt(m.agility);
  l[Mind] = formatInt(m.mind);
  l[Vitality] = formatInt(m.vitality);
  l[NoticeRange] = formatFloat(m.noticeRange);
  l[AttackRange] = formatFloat(m.attackRange);
  l[WalkSpeed] = formatFloat(m.walkSpeed);
  l[State] = oneLine(m.state);
  l[Latitude] = formatDouble(m.latitude);
  l[Longitude] = formatDouble(m.longitude);
  l[Height] = formatDouble(m.height);
  l[VelocityEast] = formatDouble(m.velocityEast);
  l[VelocityNorth] = formatDouble(m.velocityNorth);
  l[VelocityUp] = formatDouble(m.velocityUp);
  l[TargetUid] = formatInt(m.targetUid);
  l[Hp] = formatFloat(m.hp);
  l[MaxHp] = formatFloat(m.maxHp);
  l[Mp] = formatFloat(m.mp);
  l[MaxMp] = formatFloat(m.maxMp);
  l[Sp] = formatFloat(m.sp);
  l[MaxSp] = formatFloat(m.maxSp);
  l[Heading] = formatFloat(m.heading);
  l[TargetIsPlayer] = formatBool(m.targetUid != 0);
  l[TargetIsMonster] = formatBool(false);
  l[IsDead] = formatBool(m.dead);
  l[IsStunned] = formatBool(m.stunned);
  l[IsBurning] = formatBool(m.burning);
  l[HomeLatitude] = formatDouble(m.homeLatitude);
  l[HomeLongitude] = formatDouble(m.homeLongitude);
  l[XpReward] = formatInt(m.xpReward);
  l[AttackDamage] = formatFloat(m.attackDamage);
  l[AttackInterval] = formatFloat(m.attackInterval);
  l[ChaseSpeed] = formatFloat(m.chaseSpeed);
  l[Age] = formatFloat(m.age);
  l[ColorInt] = formatInt(1);
  l[Aggressive] = formatBool(m.aggressive);
  l[TargetDistance] = formatFloat(m.targetDistance);
  l[InventoryStackCount] = formatInt(m.inventoryStackCount);
  return l.join();
}

std::string monsterDespawned(std::int64_t uid) { return "MONSTERDESPAWNED \n" + formatInt(uid); }

std::string monsterDamage(std::int64_t uid, float amount) {
  return "MONSTERDAMAGESHORT \n" + formatInt(uid) + "\n" + formatFloat(amount);
}

std::string questDataLong(const QuestStage& q) {
  using namespace questdatalong;
  Lines l("QUESTDATALONG", Count);
  l[Uid] = formatInt(q.uid);
  l[Prerequisite1] = formatInt(q.prerequisites[0]);
  l[Prerequisite2] = formatInt(q.prerequisites[1]);
  l[Prerequisite3] = formatInt(q.prerequisites[2]);
  l[Prerequisite4] = formatInt(q.prerequisites[3]);
  l[Triggered1] = formatInt(q.triggered[0]);
  l[Triggered2] = formatInt(q.triggered[1]);
  l[XpBaseReward] = formatFloat(q.xpBaseReward);
  l[XpLevelRewardMultiplier] = formatFloat(q.xpLevelRewardMultiplier);
  l[GoldReward] = formatInt(q.goldReward);
  l[ItemRewardUid] = formatInt(q.itemRewardUid);
  l[ItemRewardType] = formatInt(q.itemRewardType);
  l[ItemRewardSubtype] = formatInt(q.itemRewardSubtype);
  l[ItemRewardCount] = formatInt(q.itemRewardCount);
  l[SeriesTitle] = oneLine(q.seriesTitle);
  l[SeriesDescription] = oneLine(q.seriesDescription);
  l[Title] = oneLine(q.title);
  l[Description] = oneLine(q.description);
  l[Conclusion] = oneLine(q.conclusion);
  l[Failure] = oneLine(q.failure);
  l[QuestType] = formatInt(q.questType);
  l[QuestTarget] = formatInt(q.questTarget);
  l[RequiredCount] = formatInt(q.count);
  l[LocationLat] = formatDouble(q.locationLat);
  l[LocationLong] = formatDouble(q.locationLong);
  l[LocationRadius] = formatDouble(q.locationRadius);
  l[RequiredClass] = formatInt(q.requiredClass);
  l[RequiredLevel] = formatInt(q.requiredLevel);
  l[SkillRequired] = formatInt(q.skillRequired);
  l[RequiredLocationLat] = formatDouble(q.requiredLocationLat);
  l[RequiredLocationLong] = formatDouble(q.requiredLocationLong);
  l[RequiredLocationRadius] = formatDouble(q.requiredLocationRadius);
  l[ForceGiveOnArrival] = formatBool(q.forceGiveOnArrival);
  l[Repeatable] = formatBool(q.repeatable);
  l[NpcUid] = formatInt(q.npcUid);
  l[ForceGiveOnNpcInteraction] = formatBool(q.forceGiveOnNpcInteraction);
  l[TimeStarted] = formatInt(q.timeStarted);
  l[TimeCompleted] = formatInt(q.timeCompleted);
  l[Completed] = formatBool(q.completed);
  l[Failed] = formatBool(q.failed);
  l[CountDone] = formatInt(q.countDone);
  return l.join();
}

std::string itemLong(const Item& item) {
  using namespace itemlong;
  Lines l("ITEMLONG", Count);
  l[Uid] = formatInt(item.uid);
  l[InventoryUid] = formatInt(item.inventoryUid);
  l[ItemCount] = formatInt(item.count);
  l[Name] = oneLine(item.name);
  l[TypeName] = oneLine(item.typeName);
  l[IsEquipped] = formatBool(item.equipped);
  return l.join();
}

std::string inventoryLong(const Inventory& inv) {
  using namespace inventorylong;
  Lines l("INVENTORYLONG", FirstStack);
  l[Uid] = formatInt(inv.uid);
  l[Latitude] = formatDouble(inv.latitude);
  l[Longitude] = formatDouble(inv.longitude);
  l[OwningFactionUid] = formatInt(inv.owningFactionUid);
  l[OwningNonPlayerUid] = formatInt(inv.owningNonPlayerUid);
  l[OwningPlayerUid] = formatInt(inv.owningPlayerUid);
  l[OwnedByFaction] = formatBool(inv.ownedByFaction);
  l[OwnedByNonPlayer] = formatBool(inv.ownedByNonPlayer);
  l[OwnedByPlayer] = formatBool(inv.ownedByPlayer);
  l[InWorldSpace] = formatBool(inv.inWorldSpace);
  l[StackCount] = formatInt(static_cast<std::int64_t>(inv.stacks.size()));
  for (std::int64_t uid : inv.stacks) l.push(formatInt(uid));
  return l.join();
}

std::string effectUpdate(const Effect& e) {
  using namespace effectupdate;
  Lines l("CLIENTEFEECTUPDATE", Count);
  l[CharacterUid] = formatInt(e.characterUid);
  l[SourceUid] = formatInt(e.sourceUid);
  l[EffectUid] = formatInt(e.effectUid);
  l[ActiveUid] = formatInt(e.activeUid);
  l[Label] = oneLine(e.label);
  l[Type] = formatInt(static_cast<int>(e.type));
  l[Duration] = formatFloat(e.duration);
  l[Magnitude] = formatFloat(e.magnitude);
  return l.join();
}

std::string specialEffect(int kind, bool onPlayer, bool onMonster, std::int64_t uid) {
  using namespace sfx;
  Lines l("SFX", Count);
  l[Kind] = formatInt(kind);
  l[IsPlayer] = formatBool(onPlayer);
  l[IsMonster] = formatBool(onMonster);
  l[Uid] = formatInt(uid);
  return l.join();
}

std::string terrainChunkData(std::int32_t chunkId, double latitude, double longitude,
                             std::span<const std::int16_t> heights) {
  using namespace terrainchunk;
  constexpr std::size_t kCount = static_cast<std::size_t>(kSamples) * kSamples;
  if (heights.size() != kCount) {
    throw std::invalid_argument("a terrain chunk holds " + std::to_string(kCount) + " heights, not " +
                                std::to_string(heights.size()));
  }
  const std::size_t blockLength = 2 * kCount;
  std::string out = "TERRAINCHUNKDATA \n" + formatInt(kResolutionCode) + "\n" + formatInt(chunkId) + "\n" +
                    formatDouble(latitude) + "\n" + formatDouble(longitude) + "\n" +
                    formatInt(static_cast<std::int64_t>(blockLength)) + "\n" + std::string(kMarker);
  std::size_t start = out.size();
  out.resize(start + blockLength);
  for (std::size_t k = 0; k < kCount; ++k) {
    auto u = static_cast<std::uint16_t>(heights[k]);
    out[start + 2 * k] = static_cast<char>(u & 0xFF);
    out[start + 2 * k + 1] = static_cast<char>(u >> 8);
  }
  return out;
}

}  // namespace meridian::server::protocol
