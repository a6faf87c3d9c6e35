#include "run_summary.h"

#include "wire/text.h"

namespace meridian::app {

std::string RunSummary::formatDuration(double seconds) {
  // A run's length is far below the range; the bound keeps the cast defined whatever comes.
  const std::int64_t whole = seconds > 0 && seconds < 1e15 ? static_cast<std::int64_t>(seconds) : 0;
  // 3725 s gives 1 hour, 62 % 60 = 2 minutes and 5 seconds.
  const std::int64_t hours = whole / 3600, minutes = whole / 60 % 60, rest = whole % 60;
  std::string out;
  if (hours > 0) out += text::formatInt(hours) + " h ";
  // Minutes stay once there are hours, so 3605 s reads "1 h 0 min 5 s".
  if (hours > 0 || minutes > 0) out += text::formatInt(minutes) + " min ";
  return out + text::formatInt(rest) + " s";
}

std::string RunSummary::text() const {
  auto number = [](std::uint64_t n) { return text::formatInt(static_cast<std::int64_t>(n)); };
  return "Summary of the run\n"
         "Time played: " +
         formatDuration(secondsPlayed) +
         "\n"
         "Monsters defeated: " +
         text::formatInt(totals.monstersDefeated) +
         "\n"
         "Items gained: " +
         text::formatInt(totals.itemsGained) +
         "\n"
         "Quest stages completed: " +
         text::formatInt(totals.questStagesCompleted) +
         "\n"
         "Levels gained: " +
         text::formatInt(totals.levelsGained) +
         "\n"
         "Times defeated: " +
         text::formatInt(totals.playerDefeats) +
         "\n"
         "Messages in: " +
         number(messagesIn) +
         "\n"
         "Messages out: " +
         number(messagesOut) +
         "\n"
         "Frame time: " +
         frameTimes.text() +
         "\n"
         "Warnings and errors logged: " +
         number(warningsLogged) + " and " + number(errorsLogged) +
         "\n"
         "Reconnections: " +
         number(reconnections) + "\n";
}

}  // namespace meridian::app
