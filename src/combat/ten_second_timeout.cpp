#include "combat/ten_second_timeout.h"

#include "combat/rotate3.h"
#include "core/client_logic.h"
#include "items/inventory_instance.h"
#include "platform/drawing/ui.h"
#include "platform/engine/game_object.h"
#include "platform/engine/time.h"

namespace meridian {

void TenSecondTimeout::timeOut() {
  setInteractable(false);
  timeLeft = kCooldown;
}

void TenSecondTimeout::update() {
  if (requiresItem && !holdsRequiredItem()) {
    hold();
  } else {
    const ClientLogic* logic = ClientLogic::getClientLogicSingleton();
    if (logic && logic->currentTargetDistance < maxRange) {
      timeLeft -= static_cast<float>(Time::deltaTime());
      // Only the moment the count passes zero makes the button pressable again.
      if (timeLeft < 0.0f) {
        setInteractable(true);
        timeLeft = 0.0f;
      }
    } else {
      hold();
    }
  }
  if (rotatie) rotatie->speed = timeLeft * 1000.0f;
}

void TenSecondTimeout::hold() {
  setInteractable(false);
  if (timeLeft < kHeldTime) timeLeft = kHeldTime;
}

void TenSecondTimeout::setInteractable(bool interactable) const {
  if (auto* button = gameObject().getComponent<Button>()) button->interactable = interactable;
}

// Only a check: the counts are the server's, and its next inventory message sets them.
bool TenSecondTimeout::holdsRequiredItem() const {
  std::shared_ptr<InventoryInstance> inventory =
      ClientLogic::getPlayersInventoryInstance(ClientLogic::localPlayerInventoryUID);
  if (!inventory) return false;
  for (const auto& stack : inventory->Inventory) {
    if (stack->name == itemRequired && stack->itemCount >= 1) return true;
  }
  return false;
}

}  // namespace meridian
