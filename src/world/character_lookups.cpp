// Lookups of character records by UID.

#include "core/client_logic.h"
#include "world/character_instance.h"

namespace meridian {
namespace {

template <class T>
std::shared_ptr<T> findByUid(const std::vector<std::shared_ptr<T>>& list, std::int64_t id) {
  for (const auto& record : list) {
    if (record->UID == id) return record;
  }
  return nullptr;
}

}  // namespace

std::shared_ptr<PlayerInstance> ClientLogic::getPlayerInstance(std::int64_t id) {
  return findByUid(ClientPlayerList, id);
}

std::shared_ptr<MonsterInstance> ClientLogic::getMonsterInstance(std::int64_t id) {
  return findByUid(ClientMonstersList, id);
}

std::shared_ptr<PlayerInstance> ClientLogic::getLocalPlayerReference() { return getPlayerInstance(localPlayerUID); }

std::int32_t ClientLogic::localPlayerColorInt() {
  std::shared_ptr<PlayerInstance> own = getLocalPlayerReference();
  return own ? own->colorInt : 1;
}

}  // namespace meridian
