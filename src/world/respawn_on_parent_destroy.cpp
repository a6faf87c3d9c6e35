#include "world/respawn_on_parent_destroy.h"

#include "core/client_logic.h"
#include "platform/engine/resources.h"

namespace meridian {

void RespawnOnParentDestroy::onDestroy() { ClientLogic::TargetIcon = Resources::instantiate("Prefabs/TargetIcon"); }

}  // namespace meridian
