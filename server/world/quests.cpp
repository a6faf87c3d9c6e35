#include "server/world/quests.h"

#include <array>
#include <cmath>

namespace meridian::server::quests {
namespace {

// ItemType CONSUMABLE and ItemSubType POTIONS of the client.
constexpr int kConsumable = 4, kPotions = 18;

constexpr std::array<Template, 2> kTemplates = {{
    {1,
     Defeat,
     "Wardens of the Wilds",
     "Keep the paths around you safe.",
     "Thin the Herd",
     "Defeat three monsters near this place.",
     "The paths are quieter now.",
     "The beasts were too many.",
     3,
     60.0,
     150.0,
     80,
     20,
     10,
     "Healing Draught",
     "Consumable",
     kConsumable,
     kPotions,
     1,
     2},
    {2,
     Reach,
     "Wardens of the Wilds",
     "Keep the paths around you safe.",
     "The Old Waystone",
     "Walk to the waystone and rest a moment.",
     "The waystone hums under your hand.",
     "You lost the way.",
     1,
     80.0,
     15.0,
     50,
     10,
     5,
     "",
     "",
     0,
     0,
     0,
     1},
}};

}  // namespace

const Template& first() { return kTemplates[0]; }

// Searches by id, not position, and gives null for an unknown id, which callers must check.
const Template* find(int id) {
  for (const Template& t : kTemplates) {
    if (t.id == id) return &t;
  }
  return nullptr;
}

// Template 1 at level 3 gives 80 + 20 * 3 = 140.
int xpReward(const Template& t, int level) { return static_cast<int>(std::lround(t.xpBase + t.xpPerLevel * level)); }

protocol::QuestStage stage(const store::QuestProgress& q, const Template& t, geo::Point origin) {
  protocol::QuestStage s;
  s.uid = q.uid;
  s.xpBaseReward = t.xpBase;
  s.xpLevelRewardMultiplier = t.xpPerLevel;
  s.goldReward = t.gold;
  s.itemRewardType = t.rewardItemType;
  s.itemRewardSubtype = t.rewardItemSubtype;
  s.itemRewardCount = t.rewardCount;
  s.seriesTitle = t.seriesTitle;
  s.seriesDescription = t.seriesDescription;
  s.title = t.title;
  s.description = t.description;
  s.conclusion = t.conclusion;
  s.failure = t.failure;
  s.questType = t.type;
  s.count = t.count;
  geo::Point place{q.placeLatitude, q.placeLongitude};
  // Despite their names, these fields carry metres north and east of `origin`, not degrees.
  s.locationLat = geo::north(origin, place);
  s.locationLong = geo::east(origin, place);
  s.locationRadius = t.radius;
  s.requiredLevel = 1;
  s.requiredLocationLat = s.locationLat;
  s.requiredLocationLong = s.locationLong;
  s.requiredLocationRadius = t.radius;
  s.repeatable = true;
  s.timeStarted = q.startedAt;
  s.timeCompleted = q.completedAt;
  s.completed = q.completed;
  s.failed = q.failed;
  s.countDone = q.countDone;
  return s;
}

}  // namespace meridian::server::quests
