// The server's answers after a login: into the game, or to the character-selection
// scene, and the answers to a character request.

#include "core/client_logic.h"
#include "core/scene_names.h"
#include "entry/busy_indicator.h"
#include "entry/character_selection_controller.h"
#include "net/network_interface.h"
#include "platform/engine/application.h"
#include "platform/engine/log.h"
#include "platform/engine/scene_manager.h"
#include "wire/message_forms.h"
#include "wire/text.h"

namespace meridian {
namespace {

// The UIDs of the player's character and of its inventory are read before either is
// stored, so a bad message changes nothing.
void enterGame(const std::string& incoming) {
  namespace field = wire::entry;
  std::vector<std::string> lines = text::splitLines(incoming);
  std::int64_t player = text::parseInt64(text::line(lines, field::localPlayerUID));
  std::int64_t inventory = text::parseInt64(text::line(lines, field::localPlayerInventoryUID));
  ClientLogic::localPlayerUID = player;
  ClientLogic::localPlayerInventoryUID = inventory;
  SceneManager::loadSceneInBackground(assets::kEncounter);
  // Stopped by the frame loop on the first frame of the game scene.
  Application::startActivityIndicator();
}

}  // namespace

void ClientLogic::handleCharacterSelectList(const std::string&) {
  rememberLoginCredential();
  NetworkInterface::connectedServer.reset();
  SceneManager::loadScene(assets::kCharacterSelect);
}

void ClientLogic::handleCharacterSelectScreenSkip(const std::string& incoming) {
  Log::info("Handling LCLWC packet:" + text::forLog(incoming));
  rememberLoginCredential();
  enterGame(incoming);
}

void ClientLogic::handleCharSelected(const std::string& incoming) { enterGame(incoming); }

void ClientLogic::handleCharSelectFailed(const std::string&) {
  busy::hide();
  CharacterSelectionController* controller = CharacterSelectionController::CharacterSelectionControllerSingleton;
  if (!controller) throw MissingObjectError("the character selection is not in this scene");
  controller->CharacterCreationFail("");
}

}  // namespace meridian
