#include "server/protocol/messages.h"

#include <stdexcept>

#include "wire/text.h"

namespace meridian::server::protocol {
namespace {

using text::formatBool;
using text::formatDouble;
using text::formatFloat;
using text::formatInt;

// The lines a message is built in, kept between messages so that their strings keep
// their room: a report would otherwise allocate its forty lines anew.
std::vector<std::string>& spareLines() {
  static thread_local std::vector<std::string> spare;
  return spare;
}

// The lines of one message, set by field number and joined with line feeds.
class Lines {
 public:
  Lines(std::string_view keyword, std::size_t count) {
    lines_.swap(spareLines());  // a Lines made while another lives starts with none
    lines_.resize(count);
    for (std::string& line : lines_) line.clear();
    lines_[0].assign(keyword).push_back(' ');
  }
  ~Lines() {
    if (spareLines().capacity() < lines_.capacity()) spareLines().swap(lines_);
  }
  Lines(const Lines&) = delete;
  Lines& operator=(const Lines&) = delete;
  std::string& operator[](std::size_t i) { return lines_.at(i); }
  void push(std::string value) { lines_.push_back(std::move(value)); }
  std::string join() const {
    std::size_t size = lines_.size() - 1;
    for (const std::string& line : lines_) size += line.size();
    std::string out;
    out.reserve(size);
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
  namespace field = wire::entry;
  Lines l(keyword, field::kLines);
  l[field::name] = oneLine(name);
  l[field::localPlayerUID] = formatInt(uid);
  l[field::localPlayerInventoryUID] = formatInt(inventory);
  return l.join();
}

}  // namespace

// Each break character is replaced one for one, so the length is unchanged and a CR LF pair
// becomes two blanks.
std::string oneLine(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return out;
}

std::string loginFailed() { return std::string(wire::keyword::kLoginFailed); }
std::string characterList() { return std::string(wire::keyword::kCharacterList); }
std::string characterSelectFailed() { return std::string(wire::keyword::kCharSelectFailed); }
std::string accountCreated() { return std::string(wire::keyword::kAccountCreateSuccess); }
std::string accountNameInUse() { return std::string(wire::keyword::kAccountCreateFailInUse); }
std::string accountInvalid() { return std::string(wire::keyword::kAccountCreateFailWtf); }
std::string ping() { return std::string(wire::keyword::kPing); }
std::string logout() { return std::string(wire::keyword::kLogout); }
std::string refused(std::string_view reason) { return std::string(wire::keyword::kRefused) + " " + oneLine(reason); }

std::string loginWithCharacter(std::string_view name, std::int64_t characterUid, std::int64_t inventoryUid) {
  return entryLines(wire::keyword::kLoginWithCharacter, name, characterUid, inventoryUid);
}

std::string characterSelected(std::string_view name, std::int64_t characterUid, std::int64_t inventoryUid) {
  return entryLines(wire::keyword::kCharSelected, name, characterUid, inventoryUid);
}

std::string playerShort(const PlayerShort& p) {
  namespace field = wire::playershort;
  Lines l(wire::keyword::kPlayerShort, field::kLines);
  l[field::UID] = formatInt(p.uid);
  l[field::name] = oneLine(p.name);
  l[field::title] = oneLine(p.title);
  l[field::CurrentTargetUID] = formatInt(p.targetUid);
  l[field::currentTargetPlayer] = formatBool(p.targetIsPlayer);
  l[field::currentTargetMonster] = formatBool(p.targetIsMonster);
  l[field::latitude] = formatDouble(p.latitude);
  l[field::longitude] = formatDouble(p.longitude);
  l[field::height] = formatDouble(p.height);
  l[field::HP] = formatFloat(p.hp);
  l[field::MAXHP] = formatFloat(p.maxHp);
  l[field::MP] = formatFloat(p.mp);
  l[field::MAXMP] = formatFloat(p.maxMp);
  l[field::SP] = formatFloat(p.sp);
  l[field::MAXSP] = formatFloat(p.maxSp);
  l[field::heading] = formatFloat(p.heading);
  l[field::level] = formatInt(p.level);
  l[field::XP] = formatInt(p.xp);
  l[field::nextLevelXP] = formatInt(p.nextLevelXp);
  l[field::strength] = formatInt(p.strength);
  l[field::agility] = formatInt(p.agility);
  l[field::mind] = formatInt(p.mind);
  l[field::vitality] = formatInt(p.vitality);
  l[field::isDead] = formatBool(p.dead);
  l[field::inventoryUID] = formatInt(p.inventoryUid);
  l[field::kills] = formatInt(p.kills);
  l[field::isSimulated] = formatBool(p.simulated);
  l[field::currentTargetDistance] = formatFloat(p.targetDistance);
  l[field::colorInt] = formatInt(p.colorInt);
  return l.join();
}

std::string monsterLong(const MonsterLong& m) {
  namespace field = wire::monsterlong;
  Lines l(wire::keyword::kMonsterLong, field::kLines);
  l[field::UID] = formatInt(m.uid);
  l[field::name] = oneLine(m.name);
  l[field::level] = formatInt(m.level);
  l[field::kind] = formatInt(m.kind);
  l[field::strength] = formatInt(m.strength);
  l[field::agility] = formatInt(m.agility);
  l[field::mind] = formatInt(m.mind);
  l[field::vitality] = formatInt(m.vitality);
  l[field::noticeRange] = formatFloat(m.noticeRange);
  l[field::attackRange] = formatFloat(m.attackRange);
  l[field::walkSpeed] = formatFloat(m.walkSpeed);
  l[field::state] = oneLine(m.state);
  l[field::latitude] = formatDouble(m.latitude);
  l[field::longitude] = formatDouble(m.longitude);
  l[field::height] = formatDouble(m.height);
  l[field::velocityEast] = formatDouble(m.velocityEast);
  l[field::velocityNorth] = formatDouble(m.velocityNorth);
  l[field::velocityUp] = formatDouble(m.velocityUp);
  l[field::CurrentTargetUID] = formatInt(m.targetUid);
  l[field::HP] = formatFloat(m.hp);
  l[field::MAXHP] = formatFloat(m.maxHp);
  l[field::MP] = formatFloat(m.mp);
  l[field::MAXMP] = formatFloat(m.maxMp);
  l[field::SP] = formatFloat(m.sp);
  l[field::MAXSP] = formatFloat(m.maxSp);
  l[field::heading] = formatFloat(m.heading);
  l[field::currentTargetPlayer] = formatBool(m.targetUid != 0);
  l[field::currentTargetMonster] = formatBool(false);
  l[field::isDead] = formatBool(m.dead);
  l[field::isStunned] = formatBool(m.stunned);
  l[field::isBurning] = formatBool(m.burning);
  l[field::homeLatitude] = formatDouble(m.homeLatitude);
  l[field::homeLongitude] = formatDouble(m.homeLongitude);
  l[field::xpReward] = formatInt(m.xpReward);
  l[field::attackDamage] = formatFloat(m.attackDamage);
  l[field::attackInterval] = formatFloat(m.attackInterval);
  l[field::chaseSpeed] = formatFloat(m.chaseSpeed);
  l[field::age] = formatFloat(m.age);
  l[field::colorInt] = formatInt(1);
  l[field::aggressive] = formatBool(m.aggressive);
  l[field::currentTargetDistance] = formatFloat(m.targetDistance);
  l[field::inventoryStackCount] = formatInt(m.inventoryStackCount);
  return l.join();
}

std::string monsterDespawned(std::int64_t uid) {
  namespace field = wire::monsterdespawned;
  Lines l(wire::keyword::kMonsterDespawned, field::kLines);
  l[field::UID] = formatInt(uid);
  return l.join();
}

std::string monsterDamage(std::int64_t uid, float amount) {
  namespace field = wire::monsterdamageshort;
  Lines l(wire::keyword::kMonsterDamageShort, field::kLines);
  l[field::UID] = formatInt(uid);
  l[field::amount] = formatFloat(amount);
  return l.join();
}

std::string questDataLong(const QuestStage& q) {
  namespace field = wire::questdatalong;
  Lines l(wire::keyword::kQuestDataLong, field::kLines);
  l[field::UID] = formatInt(q.uid);
  l[field::Prerequisite1UID] = formatInt(q.prerequisites[0]);
  l[field::Prerequisite2UID] = formatInt(q.prerequisites[1]);
  l[field::Prerequisite3UID] = formatInt(q.prerequisites[2]);
  l[field::Prerequisite4UID] = formatInt(q.prerequisites[3]);
  l[field::TriggeredQuest1UID] = formatInt(q.triggered[0]);
  l[field::TriggeredQuest2UID] = formatInt(q.triggered[1]);
  l[field::xpBaseReward] = formatFloat(q.xpBaseReward);
  l[field::xpLevelRewardMultiplier] = formatFloat(q.xpLevelRewardMultiplier);
  l[field::goldReward] = formatInt(q.goldReward);
  l[field::itemRewardUID] = formatInt(q.itemRewardUid);
  l[field::itemRewardType] = formatInt(q.itemRewardType);
  l[field::itemRewardSubtype] = formatInt(q.itemRewardSubtype);
  l[field::itemRewardCount] = formatInt(q.itemRewardCount);
  l[field::questSeriesTitle] = oneLine(q.seriesTitle);
  l[field::questSeriesDescription] = oneLine(q.seriesDescription);
  l[field::title] = oneLine(q.title);
  l[field::description] = oneLine(q.description);
  l[field::conclusionString] = oneLine(q.conclusion);
  l[field::failureString] = oneLine(q.failure);
  l[field::questType] = formatInt(q.questType);
  l[field::questTarget] = formatInt(q.questTarget);
  l[field::count] = formatInt(q.count);
  l[field::locationLat] = formatDouble(q.locationLat);
  l[field::locationLong] = formatDouble(q.locationLong);
  l[field::locationRadiusMeters] = formatDouble(q.locationRadius);
  l[field::requiredClass] = formatInt(q.requiredClass);
  l[field::requiredLevel] = formatInt(q.requiredLevel);
  l[field::skillRequired] = formatInt(q.skillRequired);
  l[field::requiredLocationLat] = formatDouble(q.requiredLocationLat);
  l[field::requiredLocationLong] = formatDouble(q.requiredLocationLong);
  l[field::RequiredLocationRadius] = formatDouble(q.requiredLocationRadius);
  l[field::forceGiveQuestOnArrival] = formatBool(q.forceGiveOnArrival);
  l[field::questRepeatable] = formatBool(q.repeatable);
  l[field::NPCUID] = formatInt(q.npcUid);
  l[field::forceGiveQuestOnNPCInteraction] = formatBool(q.forceGiveOnNpcInteraction);
  l[field::timeQuestStarted] = formatInt(q.timeStarted);
  l[field::timeQuestCompleted] = formatInt(q.timeCompleted);
  l[field::completed] = formatBool(q.completed);
  l[field::failed] = formatBool(q.failed);
  l[field::countCW] = formatInt(q.countDone);
  return l.join();
}

std::string itemLong(const Item& item) {
  namespace field = wire::itemlong;
  Lines l(wire::keyword::kItemLong, field::kLines);
  l[field::UID] = formatInt(item.uid);
  l[field::containingInventoryUID] = formatInt(item.inventoryUid);
  l[field::itemCount] = formatInt(item.count);
  l[field::name] = oneLine(item.name);
  l[field::itemTypeName] = oneLine(item.typeName);
  l[field::isEquipped] = formatBool(item.equipped);
  return l.join();
}

std::string inventoryLong(const Inventory& inv) {
  namespace field = wire::inventorylong;
  Lines l(wire::keyword::kInventoryLong, field::firstStack);
  l[field::inventoryUID] = formatInt(inv.uid);
  l[field::lat] = formatDouble(inv.latitude);
  l[field::lon] = formatDouble(inv.longitude);
  l[field::owningFactionUID] = formatInt(inv.owningFactionUid);
  l[field::owningNonPlayerUID] = formatInt(inv.owningNonPlayerUid);
  l[field::owningPlayerUID] = formatInt(inv.owningPlayerUid);
  l[field::ownedByFaction] = formatBool(inv.ownedByFaction);
  l[field::ownedByNonPlayer] = formatBool(inv.ownedByNonPlayer);
  l[field::ownedByPlayer] = formatBool(inv.ownedByPlayer);
  l[field::InWorldSpace] = formatBool(inv.inWorldSpace);
  l[field::stackCount] = formatInt(static_cast<std::int64_t>(inv.stacks.size()));
  for (std::int64_t uid : inv.stacks) l.push(formatInt(uid));
  return l.join();
}

std::string effectUpdate(const Effect& e) {
  namespace field = wire::effectupdate;
  Lines l(wire::keyword::kClientEffectUpdate, field::kLines);
  l[field::characterUID] = formatInt(e.characterUid);
  l[field::sourceUID] = formatInt(e.sourceUid);
  l[field::effectUID] = formatInt(e.effectUid);
  l[field::activeUID] = formatInt(e.activeUid);
  l[field::effectLabel] = oneLine(e.label);
  l[field::AppliedEffect] = formatInt(static_cast<int>(e.type));
  l[field::duration] = formatFloat(e.duration);
  l[field::magnitude] = formatFloat(e.magnitude);
  return l.join();
}

std::string specialEffect(int kind, bool onPlayer, bool onMonster, std::int64_t uid) {
  namespace field = wire::sfx;
  Lines l(wire::keyword::kSfx, field::kLines);
  l[field::kind] = formatInt(kind);
  l[field::isPlayer] = formatBool(onPlayer);
  l[field::isMonster] = formatBool(onMonster);
  l[field::UID] = formatInt(uid);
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
  namespace field = wire::terrainchunk;
  Lines l(wire::keyword::kTerrainChunkData, field::marker + 1);
  l[field::resolution] = formatInt(kResolutionCode);
  l[field::chunkId] = formatInt(chunkId);
  l[field::latitude] = formatDouble(latitude);
  l[field::longitude] = formatDouble(longitude);
  l[field::blockLength] = formatInt(static_cast<std::int64_t>(blockLength));
  l[field::marker] = field::kMarker;
  // The block follows the marker directly.
  std::string out = l.join();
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
