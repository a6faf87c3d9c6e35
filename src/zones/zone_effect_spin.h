#pragma once
// Spins its object about its own vertical axis, at the pace of game time.
// Set in the scene; it has no parameters for a host.

#include "zones/zone_plugin.h"

namespace meridian {

class ZoneEffectSpin : public ZonePlugin {
 public:
  // Degrees per frame at a time scale of 1.
  float YSpin = 0.0f;

  std::string_view zonePluginName() const override { return "ZoneEffectSpin"; }

 protected:
  void update() override;
};

}  // namespace meridian
