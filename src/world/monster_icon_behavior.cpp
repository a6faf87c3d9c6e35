#include "world/monster_icon_behavior.h"

#include <algorithm>
#include <cmath>
#include <glm/trigonometric.hpp>

#include "core/client_logic.h"
#include "platform/drawing/camera.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input.h"
#include "platform/engine/time.h"

namespace meridian {

void setBarFill(const ObjectRef& bar, float ratio) {
  Transform& t = bar->transform();
  float height = MonsterIconBehavior::kBarHeight * ratio;
  glm::vec3 scale = t.localScale();
  t.setLocalScale({scale.x, height, scale.z});
  glm::vec3 position = t.localPosition();
  // Ratio 1 gives height 9 and y 0.5, ratio 0.5 gives 4.5 and -4, so y minus height stays at -8.5.
  t.setLocalPosition({position.x, ((height - 4.5f) + 0.5f) - 4.5f, position.z});
}

float markerScaleToBeSeen(glm::vec3 at) {
  // Beyond this a marker is a landmark the size of a house: no camera of the game stands that far.
  constexpr float kLargest = 100.0f;
  const Camera* camera = Camera::main();
  if (!camera || Screen::height() < 1) return 1.0f;
  const float depth = camera->worldToScreenPoint(at).z;
  if (!(depth > 0.0f)) return 1.0f;
  const float tanHalf = std::tan(glm::radians(std::clamp(camera->fieldOfView, 0.01f, 179.0f)) * 0.5f);
  const float pixelsPerMetre = static_cast<float>(Screen::height()) / (2.0f * depth * tanHalf);
  return std::clamp(kMarkerPixelsAcross / (kMarkerWidth * pixelsPerMetre), 1.0f, kLargest);
}

void MonsterIconBehavior::setMeAsTarget() {
  if (ClientLogic* logic = ClientLogic::getClientLogicSingleton()) {
    logic->setCurrentObjectSelection(gameObject().ref(), false, true);
  }
}

void MonsterIconBehavior::start() { canvasRootAltitude = monsterIconCanvas->transform().localPosition().y; }

void MonsterIconBehavior::update() {
  transform().setLocalScale(glm::vec3(markerScaleToBeSeen(transform().position())));
  float dt = static_cast<float>(Time::deltaTime());
  bottomObject->transform().rotate({0.0f, 0.0f, -dt * speed});
  topObject->transform().rotate({0.0f, 0.0f, dt * speed});
  bottomMesh->setColor(bottomColor);
  topMesh->setColor(topColor);

  setBarFill(HealthMeter, healthRatio);
  setBarFill(StaminaMeter, staminaRatio);
  setBarFill(MagicMeter, magicRatio);

  if (scale > 1.0f) {
    Transform& canvas = monsterIconCanvas->transform();
    glm::vec3 p = canvas.localPosition();
    canvas.setLocalPosition({p.x, canvasRootAltitude + 4.0f * scale, p.z});
    bottomObject->transform().setLocalScale({100.0f * scale, 100.0f * scale, 400.0f * scale});
    topObject->transform().setLocalScale({100.0f * scale, 100.0f * scale, 100.0f * scale});
  }
}

}  // namespace meridian
