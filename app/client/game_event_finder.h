#pragma once
// The notable events of a run, found by comparing the client's records from one frame
// to the next (reading them only): the scene changing, a target chosen, a monster the
// player fought defeated, the player's own character defeated and up again, items
// gained, a quest stage completed, a level gained; and, when asked, the warnings and
// errors of the log, its development traces left out.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/engine/log.h"

namespace meridian::app {

struct GameEvent {
  enum class Kind {
    SceneChanged,
    TargetChosen,
    MonsterDefeated,
    ItemGained,
    QuestStageCompleted,
    LevelGained,
    Warning,
    Error,
    PlayerDefeated,
    PlayerRevived,
    // The server refused a login or a new account: the text says which, and why.
    EntryRefused,
    // A replay's speed changed, or it paused or went on (told by the run, not found).
    ReplayControl
  };
  Kind kind;
  // As a person reads it: "Monster defeated: Rat". Names are the server's, as sent.
  std::string text;
  bool operator==(const GameEvent&) const = default;
};

// What the refusal of a new account whose name is taken reads as.
inline constexpr std::string_view kAccountNameTaken = "No new account: that user name is taken";

class GameEventFinder {
 public:
  struct Totals {
    std::int64_t monstersDefeated = 0;
    std::int64_t itemsGained = 0;
    std::int64_t questStagesCompleted = 0;
    std::int64_t levelsGained = 0;
    // Times the player's own character fell.
    std::int64_t playerDefeats = 0;
  };

  // withLog: the log's warnings and errors are events too (where the log itself is
  // not in view).
  explicit GameEventFinder(bool withLog);

  // Main thread, once a frame: the log's lines since the last call, then what the
  // records say changed. What is there at the first sight of a list (the inventory and
  // the quests the server tells at entry, the level) is where counting starts, not a gain.
  std::vector<GameEvent> find();
  const Totals& totals() const { return totals_; }

  // Log lines waiting beyond this many are dropped, and one line says so.
  static constexpr std::size_t kMaxWaitingLogLines = 100;

 private:
  struct Monster {
    bool alive = false;
    // It was the player's target, or it targeted the player's character, while alive:
    // its defeat is the player's.
    bool engaged = false;
    std::uint64_t seen = 0;
  };

  void takeLogLines(std::vector<GameEvent>& events);
  void findScene(std::vector<GameEvent>& events);
  void findTarget(std::vector<GameEvent>& events);
  void findDefeats(std::vector<GameEvent>& events);
  void findOwnDefeat(std::vector<GameEvent>& events);
  void findItems(std::vector<GameEvent>& events);
  void findQuests(std::vector<GameEvent>& events);
  void findLevel(std::vector<GameEvent>& events);
  void findEntryRefusal(std::vector<GameEvent>& events);

  Totals totals_;
  std::uint64_t frame_ = 0;
  std::optional<std::string> scene_;
  // The target's UID and whether it is a monster.
  std::optional<std::pair<std::int64_t, bool>> target_;
  std::unordered_map<std::int64_t, Monster> monsters_;
  // The player's inventory (its UID) and the counts of its stacks.
  std::optional<std::int64_t> inventoryUID_;
  std::unordered_map<std::int64_t, std::int32_t> items_;
  // The stacks (UID and count, in the inventory's order) at the last look.
  std::vector<std::pair<std::int64_t, std::int32_t>> lastStacks_;
  std::unordered_map<std::int64_t, bool> questsCompleted_;
  std::int64_t levelOfUID_ = -1;
  std::int32_t level_ = 0;
  // Whether the player's own character (its UID) stood at the last look.
  std::int64_t standingOfUID_ = -1;
  bool standing_ = false;
  std::uint64_t entryRefusals_ = 0;

  std::mutex logMutex_;
  std::vector<GameEvent> logged_;
  std::size_t droppedLogLines_ = 0;
  LogSubscription subscription_;
};

}  // namespace meridian::app
