#pragma once
// Scene-wide drawing state: the ambient light. A renderer backend, when there is
// one, only reads it. Engine::reset() puts back the defaults.

namespace meridian {

class RenderSettings {
 public:
  static constexpr float kDefaultAmbientIntensity = 1.0f;

  // Strength of the light that reaches every surface from all around, a factor of
  // the ambient colour (0 = none).
  static float ambientIntensity();
  static void setAmbientIntensity(float intensity);
};

}  // namespace meridian
