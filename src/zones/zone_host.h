#pragma once
// The zone host: it finds the zone plugins at work in the scene, reads their
// descriptors, takes parameters under its control (telling the plugins so) and
// writes values into their fields. Main thread only, like the plugins themselves.

#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/object_ref.h"
#include "zones/zone_parameter.h"
#include "zones/zone_plugin.h"

namespace meridian {

// What a plugin tells a host, as plain texts that outlive the plugin.
struct ZonePluginListing {
  std::string plugin;
  std::string object;
  std::vector<std::string> descriptors;
  std::vector<std::string> methods;
};

class ZoneHost {
 public:
  ZoneHost() = default;
  // Gives back every parameter still under control.
  ~ZoneHost();
  ZoneHost(const ZoneHost&) = delete;
  ZoneHost& operator=(const ZoneHost&) = delete;

  // The zone plugins at work: enabled, on live objects active in the scene, in
  // creation order.
  static std::vector<ZonePlugin*> plugins();
  // Their names, objects, descriptors and methods.
  static std::vector<ZonePluginListing> describe();
  // Throws ZoneError when no plugin listed has the named parameter or the value does
  // not fit it; the message names the parameters there are, or what fits.
  static void check(const std::vector<ZonePluginListing>& listings, std::string_view name, std::string_view value);

  // Every plugin present with the named parameter is told, once, that the parameter
  // comes under the host's control, and gets the value in that field. Throws
  // ZoneError as check() does, before any plugin is told or written.
  void write(std::string_view name, std::string_view value);
  // Tells the plugins that had the parameter under control that it leaves it.
  void release(std::string_view name);
  void releaseAll();

 private:
  struct Controlled {
    ComponentRef<ZonePlugin> plugin;
    std::string name;
  };
  std::vector<Controlled> controlled_;
};

}  // namespace meridian
