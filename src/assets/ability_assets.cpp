// The four ability buttons of the encounter screen, each with its cooldown and
// spinner, and the flame particles the server's SFX message asks for.

#include <array>
#include <string>

#include "assets/ability_assets.h"
#include "assets/asset_builders.h"
#include "combat/encounter_input_logic.h"
#include "combat/rotate3.h"
#include "combat/ten_second_timeout.h"
#include "platform/drawing/renderer.h"
#include "platform/drawing/ui.h"
#include "platform/engine/resources.h"
#include "wire/text.h"

namespace meridian::assets {
namespace {

// Metres within which each ability reaches, as the development server has them:
// strike, fire bolt, frost lance, second wind.
constexpr std::array<float, 4> kAbilityRanges = {12.0f, 35.0f, 30.0f, 20.0f};
constexpr float kButtonSpacing = 160.0f;
constexpr float kFirstButtonX = 480.0f;
constexpr float kButtonY = -440.0f;

void buildFlameParticles(GameObject& root) {
  auto& flames = root.addComponent<ParticleSystem>();
  // As long as a burn lasts on the server, then the last flames die down.
  flames.loop = false;
  flames.duration = 4.0f;
  flames.particleLifetime = 0.8f;
  flames.emissionRate = 40.0f;
  flames.startSize = 0.6f;
  flames.startColor = {1.0f, 0.45f, 0.05f, 1.0f};
  flames.destroyWhenDone = true;
}

Rotate3& spinner(const ObjectRef& button) {
  ObjectRef outer = child(button, kAbilitySpinner);
  outer->addComponent<Image>().sprite = "SpinnerRing1";
  auto& rotate = outer->addComponent<Rotate3>();
  rotate.i2 = child(outer, "SpinnerRing2");
  rotate.i2->addComponent<Image>().sprite = "SpinnerRing2";
  rotate.i3 = child(outer, "SpinnerRing3");
  rotate.i3->addComponent<Image>().sprite = "SpinnerRing3";
  return rotate;
}

}  // namespace

void registerAbilityPrefabs() { Resources::registerPrefab("Prefabs/FlameParticles", buildFlameParticles); }

void buildAbilityButtons(const ObjectRef& screen) {
  for (std::int32_t ability = 0; ability < static_cast<std::int32_t>(kAbilityRanges.size()); ++ability) {
    ObjectRef object = child(screen, kAbilityButtonPrefix + text::formatInt(ability));
    object->transform().setLocalPosition(
        {kFirstButtonX + kButtonSpacing * static_cast<float>(ability), kButtonY, 0.0f});
    object->addComponent<Image>().sprite = "Ability" + text::formatInt(ability);
    Button& button = object->addComponent<Button>();
    auto& cooldown = object->addComponent<TenSecondTimeout>();
    cooldown.maxRange = kAbilityRanges[static_cast<std::size_t>(ability)];
    cooldown.rotatie = &spinner(object);
    ComponentRef<TenSecondTimeout> ref(&cooldown);
    // The command first, then the cooldown: one press, two separate actions.
    button.onClick.push_back([ability] { EncounterInputLogic::handleAbilityButtonPress(ability); });
    button.onClick.push_back([ref] {
      if (ref) ref->timeOut();
    });
  }
}

}  // namespace meridian::assets
