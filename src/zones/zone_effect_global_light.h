#pragma once
// The scene's ambient light intensity.

#include "zones/zone_plugin.h"

namespace meridian {

class ZoneEffectGlobalLight : public ZonePlugin {
 public:
  float AmbientIntensity = 1.0f;
  // Last value applied (or, before any, the scene's starting value).
  float AmbientIntensityMonitor = 1.0f;

  static std::vector<std::string> ZonePluginActivator();

  std::string_view zonePluginName() const override { return "ZoneEffectGlobalLight"; }
  std::vector<std::string> zoneDescriptors() const override { return ZonePluginActivator(); }
  std::vector<ZoneField> zoneFields() override { return {{"AmbientIntensity", &AmbientIntensity}}; }

 protected:
  void start() override;
  void update() override;
};

}  // namespace meridian
