#include "world/monster_icon_behavior.h"

#include "core/client_logic.h"
#include "platform/engine/game_object.h"
#include "platform/engine/time.h"

namespace meridian {

void setBarFill(const ObjectRef& bar, float ratio) {
  Transform& t = bar->transform();
  float height = MonsterIconBehavior::kBarHeight * ratio;
  glm::vec3 scale = t.localScale();
  t.setLocalScale({scale.x, height, scale.z});
  glm::vec3 position = t.localPosition();
  t.setLocalPosition({position.x, ((height - 4.5f) + 0.5f) - 4.5f, position.z});
}

void MonsterIconBehavior::setMeAsTarget() {
  if (ClientLogic* logic = ClientLogic::getClientLogicSingleton()) {
    logic->setCurrentObjectSelection(gameObject().ref(), false, true);
  }
}

void MonsterIconBehavior::start() { canvasRootAltitude = monsterIconCanvas->transform().localPosition().y; }

void MonsterIconBehavior::update() {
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
