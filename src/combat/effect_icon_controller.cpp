#include "combat/effect_icon_controller.h"

#include "combat/character_effect.h"
#include "platform/engine/game_object.h"
#include "platform/engine/time.h"
#include "wire/text.h"

namespace meridian {

void EffectIconController::update() {
  if (!ce) return;
  ce->duration -= static_cast<float>(Time::deltaTime());
  if (effectText) effectText->text = ce->effectLabel + " :~" + text::formatTwoDecimals(ce->duration) + "S";
  if (ce->duration < CharacterEffect::kIconLifetimeAfterExpiry) GameObject::destroy(gameObject().ref());
  if (ce->duration < 0.0f) {
    // The opacity goes negative with the time: fully transparent from the moment it runs out.
    const float alpha = ce->duration / 10.0f;
    if (auto* root = gameObject().getComponent<Image>()) root->color.a = alpha;
    if (effectIcon) effectIcon->color.a = alpha;
    if (effectText) effectText->color.a = alpha;
  }
}

}  // namespace meridian
