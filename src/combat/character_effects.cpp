// Effects on the player's character, told by the server with CLIENTEFEECTUPDATE and
// shown as counting-down icons in a row on the encounter screen's lower panel.

#include <algorithm>

#include "combat/character_effect.h"
#include "combat/effect_icon_controller.h"
#include "core/client_logic.h"
#include "core/record_bounds.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/resources.h"
#include "screens/encounter_interface_handler.h"
#include "wire/message_forms.h"
#include "wire/text.h"

namespace meridian {
namespace {

// Slot n sits at x = 64 n - 470, y = 128 on the lower panel.
constexpr float kSlotWidth = 64.0f;
constexpr float kFirstSlotX = -470.0f;
constexpr float kSlotY = 128.0f;

void takeMessageValues(CharacterEffect& effect, const std::vector<std::string>& lines, std::int64_t effectUID,
                       std::int64_t activeUID) {
  namespace field = wire::effectupdate;
  effect.effectUID = effectUID;
  effect.activeUID = activeUID;
  effect.effectLabel = text::line(lines, field::effectLabel);
  effect.AppliedEffect =
      static_cast<CharacterEffect::EffectType>(text::parseInt32(text::line(lines, field::AppliedEffect)));
}

// Places the record's live icon in the next slot. Without the screen's panel the icon
// stays out of the row this pass; without its controller it keeps the slot it took
// but is neither placed nor shown.
void layOut(const std::shared_ptr<CharacterEffect>& effect, int& slot) {
  EncounterInterfaceHandler* screen = EncounterInterfaceHandler::getEncounterInterfaceHandlerSingleton();
  if (!screen || !screen->lowerEncounterPanel) return;
  GameObject& icon = *effect->icon;
  icon.transform().setParent(&screen->lowerEncounterPanel->transform(), false);
  const int taken = slot++;
  auto* controller = icon.getComponent<EffectIconController>();
  if (!controller) return;
  controller->ce = effect;
  if (controller->effectText) {
    controller->effectText->text = effect->effectLabel + " :~" + text::formatTruncated(effect->duration) + "S";
  }
  icon.transform().setLocalPosition({kSlotWidth * static_cast<float>(taken) + kFirstSlotX, kSlotY, 0.0f});
  icon.setActive(true);
}

}  // namespace

void ClientLogic::handlePlayerEffectData(const std::string& incoming) {
  namespace field = wire::effectupdate;
  const std::vector<std::string> lines = text::splitLines(incoming);
  text::parseInt64(text::line(lines, field::characterUID));
  const std::int64_t effectUID = text::parseInt64(text::line(lines, field::effectUID));
  const std::int64_t activeUID = text::parseInt64(text::line(lines, field::activeUID));

  std::shared_ptr<CharacterEffect> existing;
  for (const auto& effect : CharacterEffectList) {
    if (effect->activeUID == activeUID) existing = effect;
  }

  if (existing) {
    existing->lastReport = records::reportStamp();
    takeMessageValues(*existing, lines, effectUID, activeUID);
    // An update never lengthens the remaining time.
    const float duration = text::parseFloat(text::line(lines, field::duration));
    if (existing->duration > duration) existing->duration = duration;
    existing->magnitude = text::parseFloat(text::line(lines, field::magnitude));
    if (!existing->icon) {
      existing->icon = Resources::instantiate(EffectIconController::kPrefab);
      effectsIndicatorUpdateRequested = true;
      Log::errorTrace("Effect Added: " + text::forLog(existing->effectLabel));
    }
    return;
  }

  // A new record joins the list only once every line has been read.
  auto effect = std::make_shared<CharacterEffect>();
  takeMessageValues(*effect, lines, effectUID, activeUID);
  effect->duration = text::parseFloat(text::line(lines, field::duration));
  effect->magnitude = text::parseFloat(text::line(lines, field::magnitude));
  effect->icon = Resources::instantiate(EffectIconController::kPrefab);
  Log::errorTrace("Effect Added: " + text::forLog(effect->effectLabel));
  effect->lastReport = records::reportStamp();
  CharacterEffectList.push_back(effect);
  records::keepWithin(
      CharacterEffectList, records::kMostEffects, records::Kind::Effects, [](const CharacterEffect&) { return false; },
      [](const std::shared_ptr<CharacterEffect>& gone) { GameObject::destroy(gone->icon); });
  effectsIndicatorUpdateRequested = true;
}

void ClientLogic::doRequestedEffectsIndicatorUpdate() {
  if (effectsIndicatorUpdateRequested) doEffectsIndicatorUpdate();
}

void ClientLogic::doEffectsIndicatorUpdate() {
  effectsIndicatorUpdateRequested = false;
  std::vector<std::shared_ptr<CharacterEffect>> expired;
  int slot = 0;
  for (const auto& effect : CharacterEffectList) {
    // An expired record is still laid out in this pass.
    if (effect->hasExpired()) expired.push_back(effect);
    if (!effect->icon) continue;
    layOut(effect, slot);
  }
  for (const auto& effect : expired) {
    Log::errorTrace("Effect removed: " + text::forLog(effect->effectLabel));
    std::erase(CharacterEffectList, effect);
    GameObject::destroy(effect->icon);
  }
}

}  // namespace meridian
