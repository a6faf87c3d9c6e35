#pragma once
// The zone flags of meridian-client: --zones lists the zone plugins of the game
// scene; each --zone NAME=VALUE is checked against their descriptors before the
// client starts, and written into the plugins when the game scene starts.

#include <string>
#include <string_view>
#include <vector>

#include "zones/zone_host.h"

namespace meridian::app {

struct ZoneSetting {
  std::string name;
  std::string value;
  bool operator==(const ZoneSetting&) const = default;
};

// "NAME=VALUE", split at the first "="; throws ZoneError for a text without one or
// without a name.
ZoneSetting parseZoneSetting(std::string_view text);

// The zone plugins of the game scene, found by building it on a clean engine (reset
// before and after, so nothing of it starts).
std::vector<ZonePluginListing> gameSceneZonePlugins();

// What --zones prints: each plugin with its object, then its descriptors and
// method signatures, one a line, exactly as the plugin gives them.
std::string formatZoneListing(const std::vector<ZonePluginListing>& listings);

// Writes the settings into the plugins of each game scene once they have started:
// a value written earlier would become a plugin's starting value, which it never
// applies. The plugins apply them on the next frame.
class ZoneSettingsApplier {
 public:
  explicit ZoneSettingsApplier(std::vector<ZoneSetting> settings) : settings_(std::move(settings)) {}

  // Before each frame.
  void act();

 private:
  std::vector<ZoneSetting> settings_;
  ZoneHost host_;
  // The first plugin of the scene last written to; none once that scene is gone.
  ComponentRef<ZonePlugin> written_;
};

}  // namespace meridian::app
