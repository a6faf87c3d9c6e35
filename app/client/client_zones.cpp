#include "client_zones.h"

#include <algorithm>

#include "assets/client_assets.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene_manager.h"

namespace meridian::app {

ZoneSetting parseZoneSetting(std::string_view text) {
  // The first '=' splits, so "a=b=c" gives the value "b=c" and "a=" an empty one.
  std::size_t equals = text.find('=');
  if (equals == std::string_view::npos || equals == 0) {
    throw ZoneError("not of the form NAME=VALUE: " + std::string(text));
  }
  return {std::string(text.substr(0, equals)), std::string(text.substr(equals + 1))};
}

std::vector<ZonePluginListing> gameSceneZonePlugins() {
  // Throws away whatever scene is loaded, here and again at the end.
  Engine::reset();
  assets::registerClientAssets();
  SceneManager::loadScene(assets::kEncounter);
  std::vector<ZonePluginListing> listings = ZoneHost::describe();
  Engine::reset();
  return listings;
}

std::string formatZoneListing(const std::vector<ZonePluginListing>& listings) {
  std::string out;
  for (const ZonePluginListing& listing : listings) {
    out += listing.plugin + " on " + listing.object + "\n";
    if (listing.descriptors.empty() && listing.methods.empty()) out += "  (no parameters)\n";
    for (const std::string& descriptor : listing.descriptors) out += "  " + descriptor + "\n";
    for (const std::string& method : listing.methods) out += "  method " + method + "\n";
  }
  return out;
}

void ZoneSettingsApplier::act() {
  if (settings_.empty() || written_ || SceneManager::activeSceneName() != assets::kEncounter) return;
  std::vector<ZonePlugin*> present = ZoneHost::plugins();
  // The empty test is needed because all_of is true for an empty list.
  if (present.empty() || !std::all_of(present.begin(), present.end(), [](ZonePlugin* p) { return p->isStarted(); })) {
    return;
  }
  for (const ZoneSetting& setting : settings_) {
    try {
      host_.write(setting.name, setting.value);
      Log::info("Zone parameter " + setting.name + " set to " + setting.value);
    } catch (const ZoneError& e) {
      Log::error(e.what());
    }
  }
  // Set even after a failed write, so a refused setting is not logged again every frame.
  written_ = present.front();
}

}  // namespace meridian::app
