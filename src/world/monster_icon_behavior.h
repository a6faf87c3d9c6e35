#pragma once
// A monster's marker: two parts spinning in opposite directions in the colours the
// monster messages choose, and a panel with health, stamina and magic bars and the
// monster's name, lifted above large monsters.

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

// Sets a bar's height to ratio times the full height, its foot where an empty bar
// collapses. Shared by the markers' bars.
void setBarFill(const ObjectRef& bar, float ratio);

}  // namespace meridian
