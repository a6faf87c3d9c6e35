#include "zones/zone_host.h"

#include <algorithm>
#include <functional>
#include <type_traits>

#include "platform/engine/game_object.h"

namespace meridian {
namespace {

using Type = ZoneParameter::Type;

ZoneError unknownParameter(std::string_view name, const std::vector<std::string>& known) {
  std::string message = "no zone parameter \"" + std::string(name) + "\" in the scene";
  if (known.empty()) return ZoneError(message + ", which has none");
  message += "; it has";
  for (std::size_t i = 0; i < known.size(); ++i) message += (i == 0 ? " " : ", ") + known[i];
  return ZoneError(message);
}

void addName(std::vector<std::string>& names, const std::string& name) {
  if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}

// The write of a value into the plugin's field named like the parameter. Throws when
// the plugin's field table lacks that field or keeps it as another type.
std::function<void()> fieldWriter(ZonePlugin& plugin, const ZoneParameter& parameter, ZoneParameter::Value value) {
  std::vector<ZoneField> fields = plugin.zoneFields();
  auto field = std::find_if(fields.begin(), fields.end(), [&](const ZoneField& f) { return f.name == parameter.name; });
  const ZoneError mismatch(std::string(plugin.zonePluginName()) + " has no field " + parameter.name + " of type " +
                           parameter.typeText);
  if (field == fields.end()) throw mismatch;
  if (parameter.type == Type::Enum) {
    auto* set = std::get_if<ZoneField::EnumSetter>(&field->target);
    if (!set) throw mismatch;
    // The setter is copied because fields, which owns it, is gone once this returns.
    return [set = *set, number = std::get<std::int32_t>(value)] { set(number); };
  }
  return std::visit(
      [&](auto target) -> std::function<void()> {
        using Target = decltype(target);
        if constexpr (std::is_pointer_v<Target>) {
          using Held = std::remove_pointer_t<Target>;
          // Nothing is converted: a System.Single value for a std::int32_t field gives null here
          // and ends in the throw below, as does a field that is an enumeration setter.
          if (auto* v = std::get_if<Held>(&value)) return [target, v = *v] { *target = v; };
        }
        throw mismatch;
      },
      field->target);
}

}  // namespace

ZoneHost::~ZoneHost() { releaseAll(); }

std::vector<ZonePlugin*> ZoneHost::plugins() {
  std::vector<ZonePlugin*> found;
  for (ZonePlugin* plugin : ZonePlugin::registered()) {
    if (plugin->isActiveAndEnabled() && !plugin->gameObject().isDestroyed()) found.push_back(plugin);
  }
  return found;
}

std::vector<ZonePluginListing> ZoneHost::describe() {
  std::vector<ZonePluginListing> listings;
  for (ZonePlugin* plugin : plugins()) {
    listings.push_back({std::string(plugin->zonePluginName()), plugin->gameObject().name(), plugin->zoneDescriptors(),
                        plugin->zoneMethods()});
  }
  return listings;
}

void ZoneHost::check(const std::vector<ZonePluginListing>& listings, std::string_view name, std::string_view value) {
  std::vector<std::string> known;
  bool found = false;
  for (const ZonePluginListing& listing : listings) {
    for (const std::string& descriptor : listing.descriptors) {
      // Parsing comes before the name test, so a malformed descriptor throws even when another
      // parameter was asked for.
      ZoneParameter parameter = ZoneParameter::parse(descriptor);
      addName(known, parameter.name);
      if (parameter.name != name) continue;
      parameter.read(value);
      found = true;
    }
  }
  if (!found) throw unknownParameter(name, known);
}

void ZoneHost::write(std::string_view name, std::string_view value) {
  struct Target {
    ZonePlugin* plugin;
    std::function<void()> write;
  };
  std::vector<Target> targets;
  std::vector<std::string> known;
  for (ZonePlugin* plugin : plugins()) {
    for (const std::string& descriptor : plugin->zoneDescriptors()) {
      ZoneParameter parameter = ZoneParameter::parse(descriptor);
      addName(known, parameter.name);
      // Plugins sharing a parameter name each read the value against their own bounds, and one
      // refusal stops the write for all of them.
      if (parameter.name == name) targets.push_back({plugin, fieldWriter(*plugin, parameter, parameter.read(value))});
    }
  }
  if (targets.empty()) throw unknownParameter(name, known);
  // Forgets plugins that are gone, so that dead entries do not pile up.
  std::erase_if(controlled_, [](const Controlled& c) { return !c.plugin; });
  for (const Target& target : targets) {
    bool held = std::any_of(controlled_.begin(), controlled_.end(),
                            [&](const Controlled& c) { return c.plugin.get() == target.plugin && c.name == name; });
    if (!held) {
      controlled_.push_back({target.plugin, std::string(name)});
      target.plugin->ZonePluginZoneEnter(name);
    }
    // The value lands after the plugin is told; later writes, while the parameter is held, only
    // store it.
    target.write();
  }
}

void ZoneHost::release(std::string_view name) {
  // Entries leave controlled_ before any plugin is called, so a plugin that calls back into the
  // host does not disturb the loop below, and a later write() tells it afresh.
  std::vector<Controlled> leaving;
  std::erase_if(controlled_, [&](const Controlled& c) {
    if (c.name != name) return false;
    leaving.push_back(c);
    return true;
  });
  for (const Controlled& c : leaving) {
    if (c.plugin) c.plugin->ZonePluginZoneExit(c.name);
  }
}

void ZoneHost::releaseAll() {
  std::vector<Controlled> leaving;
  // Swapping empties controlled_ first, so a second call, such as the destructor's, tells no
  // plugin twice.
  leaving.swap(controlled_);
  for (const Controlled& c : leaving) {
    if (c.plugin) c.plugin->ZonePluginZoneExit(c.name);
  }
}

}  // namespace meridian
