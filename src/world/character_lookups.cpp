// Lookups of character records by UID.

#include <unordered_map>

#include "core/client_logic.h"
#include "platform/engine/engine.h"
#include "world/character_instance.h"

namespace meridian {
namespace {

// Where in a record list the first record of each UID stood when the list was last
// read. The lists' writers (handlers, bounds, smoothers, the reset) never tell it of
// a change, so it is only a guess: a hit is taken when the entry it names is still
// that record with that UID, anything else is answered by walking the list, and the
// guess is read again whole once it has been caught out or the list has become
// shorter. A list that grew is read from where it was last followed, which is how the
// handlers add records. A list holding two records of one UID is always walked, since
// whichever comes first may change without the list's length changing.
template <class T>
class UidPositions {
 public:
  using List = std::vector<std::shared_ptr<T>>;

  std::shared_ptr<T> find(const List& list, std::int64_t id) {
    follow(list);
    auto known = positions_.find(id);
    if (!twice_ && known != positions_.end()) {
      const auto [at, record] = known->second;
      if (at < list.size() && list[at].get() == record && record->UID == id) return list[at];
    }
    for (const auto& record : list) {
      if (record->UID == id) {
        stale_ = !twice_;
        return record;
      }
    }
    if (known != positions_.end()) stale_ = true;
    return nullptr;
  }

  void forget() { stale_ = true; }

 private:
  struct Place {
    std::size_t at;
    const T* record;
  };

  void follow(const List& list) {
    if (stale_ || list.size() < followed_) {
      positions_.clear();
      followed_ = 0;
      stale_ = false;
      twice_ = false;
    }
    for (; followed_ < list.size(); ++followed_) {
      const T* record = list[followed_].get();
      if (!positions_.try_emplace(record->UID, Place{followed_, record}).second) twice_ = true;
    }
  }

  std::unordered_map<std::int64_t, Place> positions_;
  std::size_t followed_ = 0;
  bool stale_ = false;
  // Some UID is in the list twice.
  bool twice_ = false;
};

UidPositions<PlayerInstance>& playerPositions() {
  static UidPositions<PlayerInstance> positions;
  return positions;
}

UidPositions<MonsterInstance>& monsterPositions() {
  static UidPositions<MonsterInstance> positions;
  return positions;
}

[[maybe_unused]] const bool characterPositionsResetRegistered = Engine::addResetHook([] {
  playerPositions().forget();
  monsterPositions().forget();
});

}  // namespace

std::shared_ptr<PlayerInstance> ClientLogic::getPlayerInstance(std::int64_t id) {
  return playerPositions().find(ClientPlayerList, id);
}

std::shared_ptr<MonsterInstance> ClientLogic::getMonsterInstance(std::int64_t id) {
  return monsterPositions().find(ClientMonstersList, id);
}

// Searches the list anew on each call, so callers must handle null.
std::shared_ptr<PlayerInstance> ClientLogic::getLocalPlayerReference() { return getPlayerInstance(localPlayerUID); }

std::int32_t ClientLogic::localPlayerColorInt() {
  std::shared_ptr<PlayerInstance> own = getLocalPlayerReference();
  return own ? own->colorInt : 1;
}

}  // namespace meridian
