// MONSTERLONG, MONSTERDESPAWNED and MONSTERDAMAGESHORT: the monsters around the client.

#include "core/client_logic.h"

namespace meridian {

void ClientLogic::handleMonsterLongData(const std::string&) {}
void ClientLogic::handleMonsterDespawnedData(const std::string&) {}
void ClientLogic::handleMonsterDamageNotification(const std::string&) {}

}  // namespace meridian
