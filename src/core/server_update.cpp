// The periodic reports to the server, about once a second in the game scene: the
// effect icons are laid out, then the target and the position are reported.

#include "core/client_logic.h"
#include "core/scene_names.h"
#include "location/location_tracking.h"
#include "net/network_interface.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/time.h"
#include "wire/text.h"
#include "world/character_instance.h"

namespace meridian {
namespace {
constexpr std::int64_t kUpdateIntervalMs = 1000;
}

void ClientLogic::ServerUpdate() {
  if (SceneManager::activeSceneName() != assets::kEncounter) return;
  // Checked once per frame, so the reports go out on the first frame after the interval.
  if (Time::milliseconds() - lastServerUpdate <= kUpdateIntervalMs) return;

  doEffectsIndicatorUpdate();
  lastServerUpdate = Time::milliseconds();

  if (currentTarget) {
    NetworkInterface::doServerTargetSelectionUpdate(text::formatInt(currentTarget->UID) + " " +
                                                    text::formatBool(currentTarget->isPlayer) + " " +
                                                    text::formatBool(currentTarget->isMonster));
  }
  if (LocationTracking::locationEnabled) {
    if (LocationTracking::lastDirection) {
      // Until the service has a first sample there is nothing to report: a report of
      // latitude 0, longitude 0 would fix the local frame's origin there for the run.
      if (LocationTracking::locationReady) doLocationServerUpdate();
    } else {
      // Without a compass the report is synthetic and turns by a degree each time.
      debugheading = debugheading + 1.0;
      doFakedLocationServerUpdate(debuglatitude, debuglongitude, debugheading);
    }
  }
}

}  // namespace meridian
