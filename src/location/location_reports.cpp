// The position reports to the server.

#include "core/client_logic.h"

namespace meridian {

void ClientLogic::doLocationServerUpdate() {}

void ClientLogic::doFakedLocationServerUpdate(double, double, double) {}

}  // namespace meridian
