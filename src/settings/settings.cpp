#include "settings/settings.h"

#include "platform/engine/engine.h"

namespace meridian {

Settings& Settings::current() {
  static Settings settings;
  return settings;
}

void Settings::reset() { current() = Settings{}; }

namespace {
[[maybe_unused]] const bool settingsResetRegistered = Engine::addResetHook([] { Settings::reset(); });
}

}  // namespace meridian
