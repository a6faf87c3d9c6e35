#pragma once
// The encounter screen, the heads-up display of the game scene. For now it only
// publishes itself and carries the status lines other areas write.

#include "platform/component.h"
#include "platform/object_ref.h"
#include "platform/ui.h"

namespace meridian {

class EncounterInterfaceHandler : public Component {
 public:
  // The one instance, set at start-up; none before the encounter scene has started
  // and after it is gone.
  static EncounterInterfaceHandler* encounterInterfaceHandlerSingleton;

  // Location status line.
  ComponentRef<Text> DebugGPSAccuracy;
  // Terrain status line.
  ComponentRef<Text> DebugTerrainLoading;

  ~EncounterInterfaceHandler() override;

  static EncounterInterfaceHandler* getEncounterInterfaceHandlerSingleton() {
    return encounterInterfaceHandlerSingleton;
  }

  static void resetClassState();

 protected:
  void start() override;
};

}  // namespace meridian
