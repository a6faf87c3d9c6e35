#include "zones/zone_effect_global_light.h"

#include "platform/drawing/render_settings.h"

namespace meridian {

std::vector<std::string> ZoneEffectGlobalLight::ZonePluginActivator() {
  return {"AmbientIntensity|System.Single|0.0|8.0|1|Power of the overall Global Lighting"};
}

void ZoneEffectGlobalLight::start() { AmbientIntensityMonitor = AmbientIntensity; }

void ZoneEffectGlobalLight::update() {
  if (takeZoneChange(AmbientIntensity, AmbientIntensityMonitor)) RenderSettings::setAmbientIntensity(AmbientIntensity);
}

}  // namespace meridian
