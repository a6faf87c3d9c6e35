#include "world/player_icon_behavior.h"

#include <glm/gtc/quaternion.hpp>

#include "core/client_logic.h"
#include "platform/engine/game_object.h"
#include "world/character_instance.h"
#include "world/monster_icon_behavior.h"
#include "world/player_movement_interpolation.h"

namespace meridian {

Color PlayerIconBehavior::factionColor(std::int32_t colorInt) {
  switch (colorInt) {
    case 1: return Color::white();
    case 2: return Color::red();
    case 3: return Color::yellow();
    case 4: return Color::blue();
    default: return Color::black();
  }
}

void PlayerIconBehavior::setMeAsTarget() {
  if (ClientLogic* logic = ClientLogic::getClientLogicSingleton()) {
    logic->setCurrentObjectSelection(gameObject().ref(), true, false);
  }
}

void PlayerIconBehavior::start() {
  smoother_ = gameObject().getComponent<PlayerMovementInterpolation>();
  if (playerIconCanvas) canvasRootAltitude = playerIconCanvas->transform().localPosition().y;
}

void PlayerIconBehavior::update() {
  transform().setLocalScale(glm::vec3(markerScaleToBeSeen(transform().position())));
  PlayerInstance* player = smoother_ ? smoother_->playerInstanceData.get() : nullptr;
  if (!topMesh || !bottomMesh || !player) return;

  Color color = factionColor(player->colorInt);
  if (player->HP <= 1.0f) {
    transform().setRotation(glm::angleAxis(glm::radians(90.0f), glm::vec3(-1.0f, 0.0f, 0.0f)));
  } else {
    transform().setRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
  }
  player->objectColor = color;
  topMesh->setColor(color);
  bottomMesh->setColor(color);
}

}  // namespace meridian
