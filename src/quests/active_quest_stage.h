#pragma once
// One quest stage as the server describes it with QUESTDATALONG. The client keeps
// every field of the stage but reads only the title, the description, the place, the
// kind and whether it is completed; they drive the stage's marker.

#include <cstdint>
#include <glm/vec3.hpp>
#include <string>

#include "core/client_logic.h"
#include "platform/engine/object_ref.h"

namespace meridian {

struct ClientLogic::ActiveQuestStage {
  std::int64_t UID = 0;
  std::int64_t Prerequisite1UID = 0;
  std::int64_t Prerequisite2UID = 0;
  std::int64_t Prerequisite3UID = 0;
  std::int64_t Prerequisite4UID = 0;
  std::int64_t TriggeredQuest1UID = 0;
  std::int64_t TriggeredQuest2UID = 0;
  float xpBaseReward = 0.0f;
  float xpLevelRewardMultiplier = 0.0f;
  std::int32_t goldReward = 0;
  std::int64_t itemRewardUID = 0;
  // Values of ItemType and ItemSubType.
  std::int32_t itemRewardType = 0;
  std::int32_t itemRewardSubtype = 0;
  std::int32_t itemRewardCount = 0;
  std::string questSeriesTitle;
  std::string questSeriesDescription;
  std::string title;
  std::string description;
  std::string conclusionString;
  std::string failureString;
  // 8: the marker follows the player instead of standing at the place.
  std::int32_t questType = 0;
  std::int64_t questTarget = 0;
  std::int32_t count = 0;
  // The stage's place as scene coordinates of the local frame: north and east.
  double locationLat = 0.0;
  double locationLong = 0.0;
  double locationRadiusMeters = 0.0;
  std::int32_t requiredClass = 0;
  std::int32_t requiredLevel = 0;
  std::int64_t skillRequired = 0;
  // No line of the message fills it.
  std::int32_t skillLevelRequired = 0;
  double requiredLocationLat = 0.0;
  double requiredLocationLong = 0.0;
  double RequiredLocationRadius = 0.0;
  bool forceGiveQuestOnArrival = false;
  bool questRepeatable = false;
  std::int64_t NPCUID = 0;
  bool forceGiveQuestOnNPCInteraction = false;
  // The server's times, kept as sent.
  std::int64_t timeQuestStarted = 0;
  std::int64_t timeQuestCompleted = 0;
  // No line of the message fills it.
  std::int64_t assignedPlayerUID = 0;
  // A completed stage's marker is hidden.
  bool completed = false;
  bool failed = false;
  // Progress towards count.
  std::int32_t countCW = 0;
  // The stage's marker; reads as none until it is made and once its scene is gone.
  ObjectRef questIcon;
  // When a message last told of it (records::reportStamp): a full list drops the
  // stages told of longest ago.
  std::uint64_t lastReport = 0;

  // Reads lines 1 to 41 of a QUESTDATALONG text in order. Never fails: at the first
  // line that is missing or does not parse it logs the error and stops, keeping what
  // it has read.
  explicit ActiveQuestStage(const std::string& message);

  // Where the marker stands at the given height: east locationLong, north
  // locationLat, taken as they come.
  glm::vec3 place(float height) const {
    return {static_cast<float>(locationLong), height, static_cast<float>(locationLat)};
  }
};

}  // namespace meridian
