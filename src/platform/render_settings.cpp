#include "platform/render_settings.h"

#include "platform/engine.h"

namespace meridian {
namespace {

struct RenderState {
  float ambientIntensity = RenderSettings::kDefaultAmbientIntensity;
};

RenderState& state() {
  static RenderState s;
  return s;
}

[[maybe_unused]] const bool kResetRegistered = Engine::addResetHook([] { state() = RenderState{}; });

}  // namespace

float RenderSettings::ambientIntensity() { return state().ambientIntensity; }

void RenderSettings::setAmbientIntensity(float intensity) { state().ambientIntensity = intensity; }

}  // namespace meridian
