#pragma once
// Quest stages: the templates a character works through, one after another, and the
// QUESTDATALONG form of a stage in progress. A stage's place is stored in degrees and
// sent as metres in the client's local frame, whose origin is the client's first
// reported position.

#include <string_view>

#include "server/protocol/messages.h"
#include "server/store/store.h"
#include "server/world/geo.h"

namespace meridian::server::quests {

enum Type : int { Defeat = 1, Reach = 2 };

struct Template {
  int id;
  Type type;
  std::string_view seriesTitle, seriesDescription, title, description, conclusion, failure;
  int count;             // monsters to defeat, or 1 for a place to reach
  double placeDistance;  // metres from the player where the stage's place is set
  double radius;         // metres; a Reach stage completes inside it
  float xpBase, xpPerLevel;
  int gold;
  std::string_view rewardItem, rewardType;  // empty: no item
  int rewardItemType, rewardItemSubtype, rewardCount;
  int next;  // template that follows on completion
};

const Template& first();
const Template* find(int id);

int xpReward(const Template& t, int level);

// The stage as the client reads it, its place relative to `origin`.
protocol::QuestStage stage(const store::QuestProgress& q, const Template& t, geo::Point origin);

}  // namespace meridian::server::quests
