// The periodic reports to the server, about once a second in the game scene.

#include "core/client_logic.h"

namespace meridian {

// The effect icons, target report and position report arrive with the periodic
// update work; until then there is nothing to report.
void ClientLogic::ServerUpdate() {}

}  // namespace meridian
