#include "combat/level_up_screen_controller.h"

#include <limits>

#include "combat/encounter_input_logic.h"
#include "core/client_logic.h"
#include "net/network_interface.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input.h"
#include "platform/engine/log.h"
#include "platform/engine/time.h"
#include "wire/text.h"
#include "world/character_instance.h"

namespace meridian {
namespace {

void setNumber(const ComponentRef<Text>& label, std::int32_t value) {
  if (label) label->text = text::formatInt(value);
}

}  // namespace

LevelUpScreenController* LevelUpScreenController::current_ = nullptr;

LevelUpScreenController::LevelUpScreenController() { current_ = this; }

// Clears the pointer only if it is still this object's, so destroying an older screen does not
// hide a newer one from isShown().
LevelUpScreenController::~LevelUpScreenController() {
  if (current_ == this) current_ = nullptr;
}

bool LevelUpScreenController::isShown() { return current_ && current_->isActiveAndEnabled(); }

// Base and chosen values both start from the record, so choices left from an earlier opening are
// dropped. Without a record the function returns before it shows anything.
void LevelUpScreenController::updateForLevelingMenu() {
  player = ClientLogic::getLocalPlayerReference();
  if (!player) {
    Log::error("The level-up screen needs the record of the player's own character");
    return;
  }
  Strength = BaseStrength = player->strength;
  Agility = BaseAgility = player->agility;
  Mind = BaseMind = player->mind;
  Vitality = BaseVitality = player->vitality;
  pointsAvail = kPointsPerLevel;
  gameObject().setActive(true);
  updateMenu();
}

void LevelUpScreenController::spend(std::int32_t& chosen) {
  if (pointsAvail <= 0) return;
  // A value the server reports at the top of the range stays there, and the point unspent.
  if (chosen == std::numeric_limits<std::int32_t>::max()) return;
  ++chosen;
  --pointsAvail;
  updateMenu();
}

// The base is the floor: with base 10 and chosen 12, two calls return two points and a third does
// nothing.
void LevelUpScreenController::takeBack(std::int32_t& chosen, std::int32_t base) {
  if (chosen <= base) return;
  --chosen;
  ++pointsAvail;
  updateMenu();
}

void LevelUpScreenController::incStr() { spend(Strength); }
void LevelUpScreenController::incAgi() { spend(Agility); }
void LevelUpScreenController::incMnd() { spend(Mind); }
void LevelUpScreenController::incVit() { spend(Vitality); }
void LevelUpScreenController::decStrength() { takeBack(Strength, BaseStrength); }
void LevelUpScreenController::decAgility() { takeBack(Agility, BaseAgility); }
void LevelUpScreenController::decMind() { takeBack(Mind, BaseMind); }
void LevelUpScreenController::decVitality() { takeBack(Vitality, BaseVitality); }

void LevelUpScreenController::updateMenu() {
  if (Apply) {
    const bool allSpent = pointsAvail == 0;
    Apply->setEnabled(allSpent);
    Apply->interactable = allSpent;
  }
  setNumber(Points, pointsAvail);
  setNumber(Str, Strength);
  setNumber(Agi, Agility);
  setNumber(Mnd, Mind);
  setNumber(Vit, Vitality);
}

void LevelUpScreenController::doIt() {
  if (pointsAvail != 0) return;
  // The totals, not the increments.
  NetworkInterface::sendLevelRequest(Strength, Agility, Mind, Vitality);
  close();
}

// This may run before or after EncounterInputLogic::update() in the frame of the press. If before,
// isShown() is already false there, and only the time stored here keeps the game from quitting.
void LevelUpScreenController::update() {
  if (!Input::backKeyDownThisFrame()) return;
  // Like a back press that closes the inventory, this one does not leave the game.
  EncounterInputLogic::LastBackPressTime = static_cast<float>(Time::realtimeSinceStartup());
  close();
}

// Until the next frame of the encounter screen, which shows the button again while
// the experience still exceeds the next level's.
void LevelUpScreenController::close() {
  gameObject().setActive(false);
  if (LevelUpButton) LevelUpButton->setEnabled(false);
}

}  // namespace meridian
