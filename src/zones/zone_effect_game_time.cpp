#include "zones/zone_effect_game_time.h"

#include "platform/drawing/audio_source.h"
#include "platform/engine/time.h"

namespace meridian {

std::vector<std::string> ZoneEffectGameTime::ZonePluginActivator() {
  return {"GameTime|System.Single|0.1|2|1|Game Speed"};
}

void ZoneEffectGameTime::start() { GameTimeMonitor = GameTime; }

void ZoneEffectGameTime::update() {
  if (!takeZoneChange(GameTime, GameTimeMonitor)) return;
  Time::setTimeScale(GameTime);
  // Sound runs at the pace of the game: the scale in force, after the clock's own limits.
  const auto pitch = static_cast<float>(Time::timeScale());
  for (AudioSource* source : AudioSource::all()) source->pitch = pitch;
}

}  // namespace meridian
