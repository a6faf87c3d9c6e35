#pragma once
// The common ground of the zone effects: each describes its settable parameters to
// an outside zone host, names the public fields those parameters live in, and can
// be told when a parameter comes under, or leaves, the host's control.

#include <cstdint>
#include <functional>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/engine/color.h"
#include "platform/engine/component.h"

namespace meridian {

// Where a host writes one parameter. Texts and picture references are both a
// std::string; an enumeration is written through a setter of its number.
struct ZoneField {
  using EnumSetter = std::function<void(std::int32_t)>;
  using Target =
      std::variant<std::int32_t*, float*, bool*, std::string*, Color*, glm::vec2*, glm::vec3*, glm::vec4*, EnumSetter>;
  std::string_view name;
  Target target;
};

class ZonePlugin : public Component {
 public:
  ZonePlugin();
  ~ZonePlugin() override;

  // The plugin's class name, as the host shows it.
  virtual std::string_view zonePluginName() const = 0;
  // What the class's ZonePluginActivator() and ZonePluginActivatorMethods() give,
  // for plugins that have them; none otherwise.
  virtual std::vector<std::string> zoneDescriptors() const { return {}; }
  virtual std::vector<std::string> zoneMethods() const { return {}; }
  // The fields named by the descriptors, one entry each.
  virtual std::vector<ZoneField> zoneFields() { return {}; }

  virtual void ZonePluginZoneEnter(std::string_view /*Property*/) {}
  virtual void ZonePluginZoneExit(std::string_view /*Property*/) {}

  // Every zone plugin not yet freed, in creation order; ZoneHost::plugins() picks
  // those at work.
  static const std::vector<ZonePlugin*>& registered();
};

// The monitor rule of the zone effects that set a global property: true when the
// parameter differs from the last value seen, which then becomes the monitor. The
// starting value is taken at start-up, so the scene's own value is never applied.
inline bool takeZoneChange(float parameter, float& monitor) {
  if (parameter == monitor) return false;
  monitor = parameter;
  return true;
}

}  // namespace meridian
