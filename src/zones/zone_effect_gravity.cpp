#include "zones/zone_effect_gravity.h"

#include "platform/physics/physics.h"

namespace meridian {

std::vector<std::string> ZoneEffectGravity::ZonePluginActivator() {
  return {"Gravity|System.Single|-19.81|19.81|1|Adjusts the overall powere of vertical gravity."};
}

void ZoneEffectGravity::start() { GravityMonitor = Gravity; }

void ZoneEffectGravity::update() {
  if (takeZoneChange(Gravity, GravityMonitor)) Physics::setGravity({0.0f, Gravity, 0.0f});
}

}  // namespace meridian
