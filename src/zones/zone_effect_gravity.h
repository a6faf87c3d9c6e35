#pragma once
// The physics world's vertical gravity.

#include "zones/zone_plugin.h"

namespace meridian {

class ZoneEffectGravity : public ZonePlugin {
 public:
  // Metres per second squared along the up axis; negative pulls down.
  float Gravity = -9.81f;
  // Last value applied (or, before any, the scene's starting value).
  float GravityMonitor = -9.81f;

  static std::vector<std::string> ZonePluginActivator();

  std::string_view zonePluginName() const override { return "ZoneEffectGravity"; }
  std::vector<std::string> zoneDescriptors() const override { return ZonePluginActivator(); }
  std::vector<ZoneField> zoneFields() override { return {{"Gravity", &Gravity}}; }

 protected:
  void start() override;
  void update() override;
};

}  // namespace meridian
