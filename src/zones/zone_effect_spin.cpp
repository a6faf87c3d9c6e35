/*
 * Scales the turn by the time scale, so a scale of 0 stops it.
 */
#include "zones/zone_effect_spin.h"

#include "platform/time.h"
#include "platform/transform.h"

namespace meridian {

void ZoneEffectSpin::update() { transform().rotate({0.0f, YSpin * static_cast<float>(Time::timeScale()), 0.0f}); }

}  // namespace meridian
