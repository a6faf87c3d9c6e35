#include "quests/active_quest_stage.h"

#include <exception>
#include <iterator>
#include <span>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/engine/log.h"
#include "wire/message_forms.h"
#include "wire/text.h"

namespace meridian {
namespace {

using Stage = ClientLogic::ActiveQuestStage;
using Field = std::variant<std::int64_t Stage::*, std::int32_t Stage::*, float Stage::*, double Stage::*, bool Stage::*,
                           std::string Stage::*>;

struct LineField {
  std::size_t line;
  Field member;
};

// Each line of the message and the field it fills, in the order they are read.
std::span<const LineField> lineFields() {
  namespace field = wire::questdatalong;
  static constexpr LineField kFields[] = {
      {field::UID, &Stage::UID},
      {field::Prerequisite1UID, &Stage::Prerequisite1UID},
      {field::Prerequisite2UID, &Stage::Prerequisite2UID},
      {field::Prerequisite3UID, &Stage::Prerequisite3UID},
      {field::Prerequisite4UID, &Stage::Prerequisite4UID},
      {field::TriggeredQuest1UID, &Stage::TriggeredQuest1UID},
      {field::TriggeredQuest2UID, &Stage::TriggeredQuest2UID},
      {field::xpBaseReward, &Stage::xpBaseReward},
      {field::xpLevelRewardMultiplier, &Stage::xpLevelRewardMultiplier},
      {field::goldReward, &Stage::goldReward},
      {field::itemRewardUID, &Stage::itemRewardUID},
      {field::itemRewardType, &Stage::itemRewardType},
      {field::itemRewardSubtype, &Stage::itemRewardSubtype},
      {field::itemRewardCount, &Stage::itemRewardCount},
      {field::questSeriesTitle, &Stage::questSeriesTitle},
      {field::questSeriesDescription, &Stage::questSeriesDescription},
      {field::title, &Stage::title},
      {field::description, &Stage::description},
      {field::conclusionString, &Stage::conclusionString},
      {field::failureString, &Stage::failureString},
      {field::questType, &Stage::questType},
      {field::questTarget, &Stage::questTarget},
      {field::count, &Stage::count},
      {field::locationLat, &Stage::locationLat},
      {field::locationLong, &Stage::locationLong},
      {field::locationRadiusMeters, &Stage::locationRadiusMeters},
      {field::requiredClass, &Stage::requiredClass},
      {field::requiredLevel, &Stage::requiredLevel},
      {field::skillRequired, &Stage::skillRequired},
      {field::requiredLocationLat, &Stage::requiredLocationLat},
      {field::requiredLocationLong, &Stage::requiredLocationLong},
      {field::RequiredLocationRadius, &Stage::RequiredLocationRadius},
      {field::forceGiveQuestOnArrival, &Stage::forceGiveQuestOnArrival},
      {field::questRepeatable, &Stage::questRepeatable},
      {field::NPCUID, &Stage::NPCUID},
      {field::forceGiveQuestOnNPCInteraction, &Stage::forceGiveQuestOnNPCInteraction},
      {field::timeQuestStarted, &Stage::timeQuestStarted},
      {field::timeQuestCompleted, &Stage::timeQuestCompleted},
      {field::completed, &Stage::completed},
      {field::failed, &Stage::failed},
      {field::countCW, &Stage::countCW},
  };
  static_assert(std::size(kFields) == field::kLines - 1, "every line after the keyword fills a field");
  static_assert(
      [] {
        for (std::size_t i = 0; i < std::size(kFields); ++i) {
          if (kFields[i].line != i + 1) return false;
        }
        return true;
      }(),
      "lines 1, 2, 3, ... in order");
  return kFields;
}

// The branches not matching T are discarded at compile time, so each instance has a single return.
template <class T>
T parsed(const std::string& field) {
  if constexpr (std::is_same_v<T, std::int64_t>) return text::parseInt64(field);
  if constexpr (std::is_same_v<T, std::int32_t>) return text::parseInt32(field);
  if constexpr (std::is_same_v<T, float>) return text::parseFloat(field);
  if constexpr (std::is_same_v<T, double>) return text::parseDouble(field);
  if constexpr (std::is_same_v<T, bool>) return text::parseBool(field);
  if constexpr (std::is_same_v<T, std::string>) return field;
}

}  // namespace

ClientLogic::ActiveQuestStage::ActiveQuestStage(const std::string& message) {
  const std::vector<std::string> lines = text::splitLines(message);
  try {
    for (const LineField& each : lineFields()) {
      const std::string& field = text::line(lines, each.line);
      std::visit(
          [&](auto member) {
            using T = std::remove_reference_t<decltype(this->*member)>;
            this->*member = parsed<T>(field);
          },
          each.member);
    }
  } catch (const text::ParseError& e) {
    // A stage read in part is still a stage: it is merged or added like any other.
    // The error's text quotes the received field escaped.
    Log::error(e.what());
  }
}

}  // namespace meridian
