#pragma once
// A monster's marker: two parts spinning in opposite directions in the colours the
// monster messages choose, and a panel with health, stamina and magic bars and the
// monster's name, lifted above large monsters. Far from the camera the whole marker
// grows, so that a person can see it and click it (markerScaleToBeSeen).

#include <glm/vec3.hpp>

#include "platform/drawing/renderer.h"
#include "platform/engine/color.h"
#include "platform/engine/component.h"
#include "platform/engine/object_ref.h"

namespace meridian {

class MonsterIconBehavior : public Component {
 public:
  // Bars are this high when full.
  static constexpr float kBarHeight = 9.0f;

  ObjectRef topObject;
  ObjectRef bottomObject;
  ComponentRef<Renderer> topMesh;
  ComponentRef<Renderer> bottomMesh;
  ObjectRef monsterIconCanvas;
  Color topColor = Color::black();
  Color bottomColor = Color::black();
  ObjectRef HealthMeter;
  ObjectRef StaminaMeter;
  ObjectRef MagicMeter;
  float healthRatio = 0.0f;
  float staminaRatio = 0.0f;
  float magicRatio = 0.0f;
  // Degrees per second.
  float speed = 0.0f;
  float scale = 1.0f;
  float canvasRootAltitude = 0.0f;

  // Makes this marker's monster the current target.
  void setMeAsTarget();

 protected:
  void start() override;
  void update() override;
};

// Character markers stand at least this many pixels across on the screen.
inline constexpr float kMarkerPixelsAcross = 28.0f;
// How wide a marker's parts are at scale 1, in metres.
inline constexpr float kMarkerWidth = 1.0f;
// The uniform scale a marker standing at `at` needs so that the main camera shows it
// kMarkerPixelsAcross wide: 1 where it is seen that wide already, or with no camera.
// Its root takes it, so the parts, the panel, the text over it and the collider a tap
// meets all grow together.
float markerScaleToBeSeen(glm::vec3 at);

// Sets a bar's height to ratio times the full height, its foot where an empty bar
// collapses. Shared by the markers' bars.
void setBarFill(const ObjectRef& bar, float ratio);

}  // namespace meridian
