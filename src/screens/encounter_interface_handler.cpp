#include "screens/encounter_interface_handler.h"

#include <algorithm>

#include "core/client_logic.h"
#include "location/location_tracking.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "wire/text.h"
#include "world/character_instance.h"

namespace meridian {

EncounterInterfaceHandler* EncounterInterfaceHandler::encounterInterfaceHandlerSingleton = nullptr;

Text* encounterGpsAccuracyText() {
  EncounterInterfaceHandler* screen = EncounterInterfaceHandler::getEncounterInterfaceHandlerSingleton();
  return screen ? screen->DebugGPSAccuracy.get() : nullptr;
}

namespace {

[[maybe_unused]] const bool encounterInterfaceHandlerResetRegistered =
    Engine::addResetHook([] { EncounterInterfaceHandler::resetClassState(); });

std::string currentOfMaximum(float current, float maximum) {
  return text::formatTruncated(current) + "/" + text::formatTruncated(maximum);
}

// The bar's fraction; a maximum below 1 counts as 1.
float fraction(float current, float maximum) { return std::min(1.0f, current / std::max(1.0f, maximum)); }

void setBar(const ComponentRef<DemoBarAnimator>& bar, float value) {
  if (bar) bar->value = value;
}

void setText(const ComponentRef<Text>& label, std::string text) {
  if (label) label->text = std::move(text);
}

void turnOffAllBut(const std::array<ComponentRef<Toggle>, 4>& toggles, std::size_t kept) {
  for (std::size_t j = 0; j < toggles.size(); ++j) {
    if (j != kept && toggles[j]) toggles[j]->setIsOn(false);
  }
}

}  // namespace

EncounterInterfaceHandler::~EncounterInterfaceHandler() {
  // An instance destroyed after another has started must not clear the newer one's pointer.
  if (encounterInterfaceHandlerSingleton == this) encounterInterfaceHandlerSingleton = nullptr;
}

void EncounterInterfaceHandler::resetClassState() { encounterInterfaceHandlerSingleton = nullptr; }

void EncounterInterfaceHandler::handleSelectionRendering(const ObjectRef&) {}

std::array<ComponentRef<Toggle>, 4> EncounterInterfaceHandler::factionToggles() const {
  return {toggleFactionNone, toggleFactionRed, toggleFactionYellow, toggleFactionBlue};
}

void EncounterInterfaceHandler::start() {
  encounterInterfaceHandlerSingleton = this;
  // A switch turning on turns the other three off; one turning off does nothing.
  const std::array<ComponentRef<Toggle>, 4> toggles = factionToggles();
  for (std::size_t i = 0; i < toggles.size(); ++i) {
    if (!toggles[i]) continue;
    // The array is captured by value because the local one is gone once start() returns.
    toggles[i]->onValueChanged.push_back([toggles, i](bool on) {
      if (on) turnOffAllBut(toggles, i);
    });
  }
}

void EncounterInterfaceHandler::update() {
  updateFactionSwitches();

  for (const auto& player : ClientLogic::ClientPlayerList) {
    if (player->UID != ClientLogic::localPlayerUID) continue;
    const ShownPoints points{player->HP,    player->MAXHP, player->MP,          player->MAXMP, player->SP,
                             player->MAXSP, player->XP,    player->nextLevelXP, player->level};
    if (shownPoints_ != points) {
      setText(PlayerHP, currentOfMaximum(player->HP, player->MAXHP));
      setText(PlayerMP, currentOfMaximum(player->MP, player->MAXMP));
      setText(PlayerSP, currentOfMaximum(player->SP, player->MAXSP));
      setText(PlayerXP, text::formatInt(player->XP) + "/" + text::formatInt(player->nextLevelXP) +
                            "  Level: " + text::formatInt(player->level));
      shownPoints_ = points;
    }

    setBar(HPBar, fraction(player->HP, player->MAXHP));
    setBar(SPBar, fraction(player->SP, player->MAXSP));
    setBar(MPBar, fraction(player->MP, player->MAXMP));
    setBar(XPBar, fraction(static_cast<float>(player->XP), static_cast<float>(player->nextLevelXP)));

    if (levelUpButton) {
      const bool canLevel = player->XP > player->nextLevelXP;
      levelUpButton->setEnabled(canLevel);
      levelUpButton->interactable = canLevel;
      levelUpButton->gameObject().setActive(canLevel);
    }
    updateAccuracyWarning();
  }
}

void EncounterInterfaceHandler::updateFactionSwitches() {
  const std::array<ComponentRef<Toggle>, 4> toggles = factionToggles();
  // With even one switch unset the faction code is left alone, though the links made in start()
  // still work for those present.
  if (!std::all_of(toggles.begin(), toggles.end(), [](const auto& t) { return static_cast<bool>(t); })) return;
  // The first switch that is on wins; turning the others off ends the later checks.
  for (std::size_t i = 0; i < toggles.size(); ++i) {
    if (!toggles[i]->isOn()) continue;
    if (std::shared_ptr<PlayerInstance> own = ClientLogic::getLocalPlayerReference()) {
      // Index 0 to 3 becomes code 1 to 4, so Yellow at index 2 stores 3. It is rewritten every
      // frame while a switch is on; with none on, the last code stays.
      own->colorInt = static_cast<std::int32_t>(i) + 1;
    }
    turnOffAllBut(toggles, i);
  }
}

void EncounterInterfaceHandler::updateAccuracyWarning() {
  if (!DebugGPSAccuracy) return;
  const float accuracy = LocationTracking::averageAccuracy;
  const bool compass = LocationTracking::lastDirection != nullptr;
  DebugGPSAccuracy->setEnabled(accuracy > kAccuracyWarningMetres);
  if (accuracy <= kAccuracyWarningMetres && compass) return;
  // The line as it stands was written here for the same figures: nothing to format.
  const std::pair<float, bool> figures{accuracy, compass};
  if (warnedFor_ == figures && DebugGPSAccuracy->text == warning_) return;
  // The mean changes every frame for minutes after a start: made in place, in the
  // room of the last line, and copied into the line's own.
  warning_.assign(compass ? "Warning! GPS Inaccuracy (Meters): "
                          : "Warning! Compass null and GPS Inaccuracy (Meters): ");
  warning_ += text::formatFloat(accuracy);
  DebugGPSAccuracy->text = warning_;
  warnedFor_ = figures;
}

}  // namespace meridian
