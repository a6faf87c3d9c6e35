#include "platform/drawing/render_settings.h"

#include "platform/engine/engine.h"

namespace meridian {
namespace {

struct RenderState {
  float ambientIntensity = RenderSettings::kDefaultAmbientIntensity;
};

RenderState& renderState() {
  static RenderState s;
  return s;
}

[[maybe_unused]] const bool kResetRegistered = Engine::addResetHook([] { renderState() = RenderState{}; });

}  // namespace

float RenderSettings::ambientIntensity() { return renderState().ambientIntensity; }

void RenderSettings::setAmbientIntensity(float intensity) { renderState().ambientIntensity = intensity; }

}  // namespace meridian
