// Selection and targeting: the target marker under the selected character.

#include "core/client_logic.h"

namespace meridian {

// Selection arrives with the targeting work; until then nothing can be selected.
void ClientLogic::updateTargetMarker() {}

}  // namespace meridian
