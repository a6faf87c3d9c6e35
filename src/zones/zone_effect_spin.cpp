#include "zones/zone_effect_spin.h"

#include "platform/engine/time.h"
#include "platform/engine/transform.h"

namespace meridian {

void ZoneEffectSpin::update() { transform().rotate({0.0f, YSpin * static_cast<float>(Time::timeScale()), 0.0f}); }

}  // namespace meridian
