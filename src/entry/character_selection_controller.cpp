#include "entry/character_selection_controller.h"

#include "entry/busy_indicator.h"
#include "net/network_interface.h"
#include "platform/device/map_kit.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"

namespace meridian {

CharacterSelectionController* CharacterSelectionController::CharacterSelectionControllerSingleton = nullptr;

namespace {

[[maybe_unused]] const bool characterSelectionControllerResetRegistered =
    Engine::addResetHook([] { CharacterSelectionController::resetClassState(); });

void setUsable(Button& button, bool usable) {
  button.interactable = usable;
  button.setEnabled(usable);
}

}  // namespace

CharacterSelectionController::~CharacterSelectionController() {
  if (CharacterSelectionControllerSingleton == this) CharacterSelectionControllerSingleton = nullptr;
}

void CharacterSelectionController::resetClassState() { CharacterSelectionControllerSingleton = nullptr; }

// The selection scene draws no map: a running map kit gives its camera back.
void CharacterSelectionController::start() {
  CharacterSelectionControllerSingleton = this;
  // The indicator may still be on from account creation, whose success handler does not hide it.
  busy::hide();
  if (MapKit::isRunning()) MapKit::clearControlledCamera();
}

void CharacterSelectionController::TryCharacterCreation() {
  // Disabled before the request goes out, so a second press cannot send another while the answer
  // is pending.
  setUsable(*CharacterSelectButton, false);
  NetworkInterface::tryCharacterCreation(CharacterNamingText->text);
  Log::info("NetworkInterface::getSingleton()->tryCharacterCreation(CharacterNamingText->text)");
  busy::show();
}

// The reason is ignored; handleCharSelectFailed passes an empty one.
void CharacterSelectionController::CharacterCreationFail(const std::string&) {
  CharacterNamingText->textColor = Color::red();
  setUsable(*CharacterSelectButton, true);
  busy::hide();
}

void CharacterSelectionController::CharacterCreationSuccess() {
  busy::show();
  CharacterNamingText->textColor = Color::green();
}

}  // namespace meridian
