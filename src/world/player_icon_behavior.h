#pragma once
// A player's marker: both parts in the player's faction colour, lying on its side
// while the player is down, and grown far from the camera as a monster's is.

#include "platform/drawing/renderer.h"
#include "platform/engine/color.h"
#include "platform/engine/component.h"
#include "platform/engine/object_ref.h"

namespace meridian {

class PlayerMovementInterpolation;

class PlayerIconBehavior : public Component {
 public:
  ObjectRef topObject;
  ObjectRef bottomObject;
  ComponentRef<Renderer> topMesh;
  ComponentRef<Renderer> bottomMesh;
  ObjectRef playerIconCanvas;
  Color topColor = Color::black();
  Color bottomColor = Color::black();
  ObjectRef HealthMeter;
  ObjectRef StaminaMeter;
  ObjectRef MagicMeter;
  float healthRatio = 0.0f;
  float staminaRatio = 0.0f;
  float magicRatio = 0.0f;
  float speed = 0.0f;
  float scale = 1.0f;
  float canvasRootAltitude = 0.0f;

  // The colour of a faction code: 1 white, 2 red, 3 yellow, 4 blue, else black.
  static Color factionColor(std::int32_t colorInt);

  // Makes this marker's player the current target.
  void setMeAsTarget();

 protected:
  void start() override;
  void update() override;

 private:
  // The smoother on the same object, whose record the marker shows; taken once.
  ComponentRef<PlayerMovementInterpolation> smoother_;
};

}  // namespace meridian
