#pragma once
// How many records of each kind the client keeps of what the server tells it. Real
// play stays far below the bounds: the development server shows a client the
// monsters within 250 m (24 spawn around each player) and the players within 500 m,
// a crowded soak has a few hundred monsters in view, a quest line has a handful of
// stages open and a character a few effects at once. Only a server that misbehaves
// reaches them, sending ids it never sends again; then the records it told of longest
// ago, which the game no longer shows, leave their list and their objects go, so that
// what it can make the client keep stays bounded.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <tuple>
#include <vector>

namespace meridian::records {

inline constexpr std::size_t kMostMonsters = 5000;
inline constexpr std::size_t kMostPlayers = 2000;
// A stage holds six texts of the server's (titles, descriptions) and a marker.
inline constexpr std::size_t kMostQuestStages = 500;
// Some twenty icons fill the lower panel's row to the screen's edge.
inline constexpr std::size_t kMostEffects = 200;

enum class Kind { Monsters, Players, QuestStages, Effects };

// The stamp of a record a message has just told of: a later message, a larger stamp.
std::uint64_t reportStamp();

// Logs that records of `kind` were dropped: a warning at the first and at every
// 1000th since the engine's last reset, so a flood of new ids cannot flood the log.
void noteDropped(Kind kind, std::size_t most, std::size_t dropped);

// Drops records from `list` until it holds at most `most`: those with the smallest
// `lastReport` first (the earlier in the list on a tie), never one that spare(record)
// keeps. Each dropped record is handed to drop(record) once it has left the list. The
// rest keep their order. One pass over the list, however many go.
template <class Record, class Spare, class Drop>
void keepWithin(std::vector<std::shared_ptr<Record>>& list, std::size_t most, Kind kind, Spare spare, Drop drop) {
  if (list.size() <= most) return;
  const std::size_t excess = list.size() - most;
  std::vector<std::size_t> going;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (!spare(*list[i])) going.push_back(i);
  }
  if (going.size() > excess) {
    const auto older = [&](std::size_t a, std::size_t b) {
      return std::tie(list[a]->lastReport, a) < std::tie(list[b]->lastReport, b);
    };
    std::nth_element(going.begin(), going.begin() + static_cast<std::ptrdiff_t>(excess), going.end(), older);
    going.resize(excess);
    std::sort(going.begin(), going.end());
  }
  std::vector<std::shared_ptr<Record>> gone;
  gone.reserve(going.size());
  std::size_t next = 0, kept = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (next < going.size() && going[next] == i) {
      gone.push_back(std::move(list[i]));
      ++next;
    } else {
      list[kept++] = std::move(list[i]);
    }
  }
  list.resize(kept);
  for (const auto& record : gone) drop(record);
  if (!gone.empty()) noteDropped(kind, most, gone.size());
}

}  // namespace meridian::records
