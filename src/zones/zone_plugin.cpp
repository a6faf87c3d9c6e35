/*
 * Keeps each plugin in one shared list from constructor to destructor; the list is built on first
 * use, so it exists before anything is added.
 */
#include "zones/zone_plugin.h"

#include <algorithm>

namespace meridian {
namespace {

std::vector<ZonePlugin*>& registry() {
  static std::vector<ZonePlugin*> plugins;
  return plugins;
}

}  // namespace

ZonePlugin::ZonePlugin() { registry().push_back(this); }

ZonePlugin::~ZonePlugin() { std::erase(registry(), this); }

const std::vector<ZonePlugin*>& ZonePlugin::registered() { return registry(); }

}  // namespace meridian
