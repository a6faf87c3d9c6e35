#include "game_event_finder.h"

#include <algorithm>

#include "core/client_logic.h"
#include "items/inventory_instance.h"
#include "platform/engine/scene_manager.h"
#include "quests/active_quest_stage.h"
#include "wire/message_forms.h"
#include "wire/text.h"
#include "world/character_instance.h"

namespace meridian::app {

using Kind = GameEvent::Kind;

GameEventFinder::GameEventFinder(bool withLog) {
  if (!withLog) return;
  subscription_ = Log::listen(LogLevel::Warning, [this](const LogEvent& line) {
    if (line.trace) return;
    std::lock_guard lock(logMutex_);
    if (logged_.size() >= kMaxWaitingLogLines) {
      ++droppedLogLines_;
      return;
    }
    const bool warning = line.level == LogLevel::Warning;
    logged_.push_back(
        {warning ? Kind::Warning : Kind::Error, (warning ? "Warning: " : "Error: ") + std::string(line.text)});
  });
}

std::vector<GameEvent> GameEventFinder::find() {
  ++frame_;
  std::vector<GameEvent> events;
  takeLogLines(events);
  findScene(events);
  findTarget(events);
  findDefeats(events);
  findOwnDefeat(events);
  findItems(events);
  findQuests(events);
  findLevel(events);
  findEntryRefusal(events);
  return events;
}

void GameEventFinder::takeLogLines(std::vector<GameEvent>& events) {
  std::lock_guard lock(logMutex_);
  if (logged_.empty() && droppedLogLines_ == 0) return;
  events.insert(events.end(), std::make_move_iterator(logged_.begin()), std::make_move_iterator(logged_.end()));
  logged_.clear();
  if (droppedLogLines_ > 0) {
    events.push_back({Kind::Warning, "Warning: " + text::formatInt(static_cast<std::int64_t>(droppedLogLines_)) +
                                         " more warnings and errors are in the log only"});
    droppedLogLines_ = 0;
  }
}

void GameEventFinder::findScene(std::vector<GameEvent>& events) {
  const std::string& scene = SceneManager::activeSceneName();
  // An empty name is passed over and the last scene kept, so coming back to that scene is no
  // event.
  if (scene.empty() || scene == scene_) return;
  scene_ = scene;
  events.push_back({Kind::SceneChanged, "Scene: " + scene});
}

void GameEventFinder::findTarget(std::vector<GameEvent>& events) {
  ClientLogic* logic = ClientLogic::getClientLogicSingleton();
  const std::shared_ptr<CharacterInstance> target = logic ? logic->currentTarget : nullptr;
  if (!target) {
    // Forgotten, so that choosing the same target again is told again.
    target_.reset();
    return;
  }
  const std::pair<std::int64_t, bool> now{target->UID, target->isMonster};
  if (now == target_) return;
  target_ = now;
  events.push_back({Kind::TargetChosen, "Target: " + target->name + (target->isMonster ? " (monster)" : " (player)")});
}

void GameEventFinder::findDefeats(std::vector<GameEvent>& events) {
  ClientLogic* logic = ClientLogic::getClientLogicSingleton();
  const CharacterInstance* target = logic ? logic->currentTarget.get() : nullptr;
  for (const auto& record : ClientLogic::ClientMonstersList) {
    const bool alive = record->HP > 0;
    auto [at, first] = monsters_.try_emplace(record->UID);
    Monster& known = at->second;
    if (!first && known.alive && !alive && known.engaged) {
      ++totals_.monstersDefeated;
      events.push_back({Kind::MonsterDefeated, "Monster defeated: " + record->name});
    }
    if (alive && (record.get() == target ||
                  (ClientLogic::localPlayerUID > 0 && record->CurrentTargetUID == ClientLogic::localPlayerUID))) {
      known.engaged = true;
    }
    if (!alive) known.engaged = false;
    known.alive = alive;
    known.seen = frame_;
  }
  // Despawned monsters are forgotten: a record that comes back is a new sighting.
  std::erase_if(monsters_, [&](const auto& entry) { return entry.second.seen != frame_; });
}

void GameEventFinder::findOwnDefeat(std::vector<GameEvent>& events) {
  std::shared_ptr<PlayerInstance> self = ClientLogic::getLocalPlayerReference();
  // A record made before its message was read through has no level, nor health, yet.
  if (!self || self->level <= 0) return;
  const bool standing = self->HP > 0;
  // Entering the game already fallen is where watching starts, not a defeat.
  const bool firstSight = self->UID != standingOfUID_;
  const bool wasStanding = standing_;
  standingOfUID_ = self->UID;
  standing_ = standing;
  if (firstSight || wasStanding == standing) return;
  if (standing) {
    events.push_back({Kind::PlayerRevived, "You are back on your feet"});
  } else {
    ++totals_.playerDefeats;
    events.push_back({Kind::PlayerDefeated, "You were defeated"});
  }
}

void GameEventFinder::findItems(std::vector<GameEvent>& events) {
  std::shared_ptr<InventoryInstance> inventory =
      ClientLogic::getPlayersInventoryInstance(ClientLogic::localPlayerInventoryUID);
  if (!inventory) return;
  // Most frames nothing changed: the stacks as they were at the last look hold no gain.
  const auto& stacks = inventory->Inventory;
  const bool unchanged = inventoryUID_ == inventory->inventoryUID &&
                         std::equal(stacks.begin(), stacks.end(), lastStacks_.begin(), lastStacks_.end(),
                                    [](const auto& stack, const auto& seen) {
                                      return stack->UID == seen.first && stack->itemCount == seen.second;
                                    });
  if (unchanged) return;
  lastStacks_.clear();
  for (const auto& stack : stacks) lastStacks_.emplace_back(stack->UID, stack->itemCount);
  const bool firstSight = inventoryUID_ != inventory->inventoryUID;
  inventoryUID_ = inventory->inventoryUID;
  std::unordered_map<std::int64_t, std::int32_t> now;
  now.reserve(inventory->Inventory.size());
  for (const auto& stack : inventory->Inventory) {
    now[stack->UID] += stack->itemCount;
  }
  if (!firstSight) {
    for (const auto& stack : inventory->Inventory) {
      const auto before = items_.find(stack->UID);
      const std::int64_t had = before == items_.end() ? 0 : before->second;
      const std::int64_t gained = static_cast<std::int64_t>(now[stack->UID]) - had;
      if (gained <= 0) continue;
      // Taken as known at once, so that a stack listed twice is told once.
      items_[stack->UID] = now[stack->UID];
      totals_.itemsGained += gained;
      events.push_back({Kind::ItemGained, "Item gained: " + stack->name +
                                              (gained == 1 ? std::string() : " x" + text::formatInt(gained))});
    }
  }
  items_ = std::move(now);
}

void GameEventFinder::findQuests(std::vector<GameEvent>& events) {
  for (const auto& stage : ClientLogic::ClientQuestList) {
    auto [at, first] = questsCompleted_.try_emplace(stage->UID, stage->completed);
    if (first || at->second == stage->completed) continue;
    // Going back to not completed is remembered too, without an event, so completing the stage
    // again counts again.
    at->second = stage->completed;
    if (!stage->completed) continue;
    ++totals_.questStagesCompleted;
    events.push_back({Kind::QuestStageCompleted, "Quest stage completed: " + stage->title});
  }
}

void GameEventFinder::findLevel(std::vector<GameEvent>& events) {
  std::shared_ptr<PlayerInstance> self = ClientLogic::getLocalPlayerReference();
  // A record made before its message was read through has no level yet.
  if (!self || self->level <= 0) return;
  if (self->UID != levelOfUID_) {
    levelOfUID_ = self->UID;
    level_ = self->level;
    return;
  }
  // A fall leaves level_ at the highest seen, so only levels beyond it count; going from 2 to 4
  // gives one event and adds 2 to the total.
  if (self->level <= level_) return;
  totals_.levelsGained += self->level - level_;
  level_ = self->level;
  events.push_back({Kind::LevelGained, "Level gained: " + text::formatInt(level_)});
}

void GameEventFinder::findEntryRefusal(std::vector<GameEvent>& events) {
  if (ClientLogic::entryRefusals == entryRefusals_) return;
  // A fresh client's count starts again from 0.
  const bool fresh = ClientLogic::entryRefusals > entryRefusals_;
  entryRefusals_ = ClientLogic::entryRefusals;
  if (!fresh) return;
  namespace keyword = wire::keyword;
  const std::string& refusal = ClientLogic::lastEntryRefusal;
  if (refusal == keyword::kAccountCreateFailInUse) {
    events.push_back({Kind::EntryRefused, std::string(kAccountNameTaken)});
  } else if (refusal == keyword::kAccountCreateFailWtf) {
    events.push_back({Kind::EntryRefused, "No new account: the server refused it"});
  } else {
    events.push_back({Kind::EntryRefused, "Login refused: wrong user name or password"});
  }
}

}  // namespace meridian::app
