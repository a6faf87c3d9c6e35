#include "quests/quest_icon_particle_system_limiter.h"

#include "platform/engine/application.h"
#include "platform/engine/time.h"

namespace meridian {

void QuestIconParticleSystemLimiter::update() {
  if (!questIconParticleSystem) return;
  // The frames the device manages, which a slowed game speed does not change.
  const double framesPerSecond = 1.0 / Time::unscaledDeltaTime();
  questIconParticleSystem->emissionEnabled = !(framesPerSecond < Application::targetFrameRate() - 1);
}

}  // namespace meridian
