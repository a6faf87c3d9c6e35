#pragma once
// Turns its object towards target angles about each axis, one fixed step per frame.
// Set in the scene; it has no parameters for a host.

#include "zones/zone_plugin.h"

namespace meridian {

class ZoneEffectSimpleRotation : public ZonePlugin {
 public:
  // Target angles in degrees about each axis; 0 leaves that axis alone.
  float X = 0.0f;
  float Y = 0.0f;
  float Z = 0.0f;
  // Degrees per frame, whatever the frame's duration.
  float RotationSpeed = 0.0f;

  std::string_view zonePluginName() const override { return "ZoneEffectSimpleRotation"; }

 protected:
  void update() override;
};

}  // namespace meridian
