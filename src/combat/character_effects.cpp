// Effects on the player's character, shown as counting-down icons.

#include "core/client_logic.h"

namespace meridian {

void ClientLogic::handlePlayerEffectData(const std::string&) {}

void ClientLogic::doEffectsIndicatorUpdate() {}

}  // namespace meridian
