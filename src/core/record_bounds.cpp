#include "core/record_bounds.h"

#include <array>
#include <string>

#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "wire/text.h"

namespace meridian::records {
namespace {

constexpr std::size_t kDropsBetweenWarnings = 1000;

std::array<std::uint64_t, 4>& droppedCounts() {
  static std::array<std::uint64_t, 4> counts{};
  return counts;
}

[[maybe_unused]] const bool recordBoundsResetRegistered = Engine::addResetHook([] { droppedCounts() = {}; });

const char* nameOf(Kind kind) {
  switch (kind) {
    case Kind::Monsters: return "monsters";
    case Kind::Players: return "players";
    case Kind::QuestStages: return "quest stages";
    case Kind::Effects: return "effects";
  }
  return "records";
}

}  // namespace

std::uint64_t reportStamp() {
  static std::uint64_t last = 0;
  return ++last;
}

void noteDropped(Kind kind, std::size_t most, std::size_t dropped) {
  std::uint64_t& count = droppedCounts()[static_cast<std::size_t>(kind)];
  const std::uint64_t before = count;
  count += dropped;
  if (before != 0 && before / kDropsBetweenWarnings == count / kDropsBetweenWarnings) return;
  Log::warning(std::string("The server told of more ") + nameOf(kind) + " than the " +
               text::formatInt(static_cast<std::int64_t>(most)) + " kept: " +
               text::formatInt(static_cast<std::int64_t>(count)) + " dropped so far, those told of longest ago");
}

}  // namespace meridian::records
