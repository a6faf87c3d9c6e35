#include "quests/active_quest_stage.h"

#include <exception>
#include <iterator>
#include <type_traits>
#include <variant>
#include <vector>

#include "wire/text.h"
#include "platform/engine/log.h"

namespace meridian {
namespace {

using Stage = ClientLogic::ActiveQuestStage;
using Field = std::variant<std::int64_t Stage::*, std::int32_t Stage::*, float Stage::*, double Stage::*,
                           bool Stage::*, std::string Stage::*>;

// The fields of lines 1, 2, 3, ... of the message, in order.
const Field kLines[] = {
    &Stage::UID,
    &Stage::Prerequisite1UID,
    &Stage::Prerequisite2UID,
    &Stage::Prerequisite3UID,
    &Stage::Prerequisite4UID,
    &Stage::TriggeredQuest1UID,
    &Stage::TriggeredQuest2UID,
    &Stage::xpBaseReward,
    &Stage::xpLevelRewardMultiplier,
    &Stage::goldReward,
    &Stage::itemRewardUID,
    &Stage::itemRewardType,
    &Stage::itemRewardSubtype,
    &Stage::itemRewardCount,
    &Stage::questSeriesTitle,
    &Stage::questSeriesDescription,
    &Stage::title,
    &Stage::description,
    &Stage::conclusionString,
    &Stage::failureString,
    &Stage::questType,
    &Stage::questTarget,
    &Stage::count,
    &Stage::locationLat,
    &Stage::locationLong,
    &Stage::locationRadiusMeters,
    &Stage::requiredClass,
    &Stage::requiredLevel,
    &Stage::skillRequired,
    &Stage::requiredLocationLat,
    &Stage::requiredLocationLong,
    &Stage::RequiredLocationRadius,
    &Stage::forceGiveQuestOnArrival,
    &Stage::questRepeatable,
    &Stage::NPCUID,
    &Stage::forceGiveQuestOnNPCInteraction,
    &Stage::timeQuestStarted,
    &Stage::timeQuestCompleted,
    &Stage::completed,
    &Stage::failed,
    &Stage::countCW,
};
static_assert(std::size(kLines) == 41, "a QUESTDATALONG text has the keyword and 41 fields");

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
    for (std::size_t i = 0; i < std::size(kLines); ++i) {
      const std::string& field = text::line(lines, i + 1);
      std::visit(
          [&](auto member) {
            using T = std::remove_reference_t<decltype(this->*member)>;
            this->*member = parsed<T>(field);
          },
          kLines[i]);
    }
  } catch (const text::ParseError& e) {
    // A stage read in part is still a stage: it is merged or added like any other.
    // The error's text quotes the received field escaped.
    Log::error(e.what());
  }
}

}  // namespace meridian
