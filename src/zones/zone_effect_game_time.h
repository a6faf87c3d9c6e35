#pragma once
// Game speed: the time scale, with every audio source's pitch following it.

#include "zones/zone_plugin.h"

namespace meridian {

class ZoneEffectGameTime : public ZonePlugin {
 public:
  // Factor by which game time runs against real time.
  float GameTime = 1.0f;
  // Last value applied (or, before any, the scene's starting value).
  float GameTimeMonitor = 1.0f;

  static std::vector<std::string> ZonePluginActivator();

  std::string_view zonePluginName() const override { return "ZoneEffectGameTime"; }
  std::vector<std::string> zoneDescriptors() const override { return ZonePluginActivator(); }
  std::vector<ZoneField> zoneFields() override { return {{"GameTime", &GameTime}}; }

 protected:
  void start() override;
  void update() override;
};

}  // namespace meridian
