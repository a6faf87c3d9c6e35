// PLAYERSHORT: the players around the client, the player's own character included.

#include "core/client_logic.h"

namespace meridian {

void ClientLogic::handlePlayerShortData(const std::string&) {}

}  // namespace meridian
