#include "client_driver.h"

#include "assets/client_assets.h"
#include "net/network_interface.h"
#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/scene_manager.h"
#include "platform/ui.h"

namespace meridian::app {
namespace {

template <class T>
T* findWidget(const char* name) {
  ObjectRef object = GameObject::find(name);
  return object ? object->getComponent<T>() : nullptr;
}

}  // namespace

ClientDriver::ClientDriver(std::string user, std::string password, std::string character, std::ostream& notices)
    : user_(std::move(user)), password_(std::move(password)), character_(std::move(character)), notices_(notices) {}

void ClientDriver::act() {
  const std::string& scene = SceneManager::activeSceneName();
  // Headless, the log is the screen: say when it changes.
  if (scene != shownScene_) {
    shownScene_ = scene;
    Log::info("Showing scene " + scene);
  }
  if (scene == assets::kMainMenu) actInMainMenu();
  if (scene == assets::kCharacterSelect) actInCharacterSelection();
}

// Logs in once the connection is up, with the given user or a remembered one.
void ClientDriver::actInMainMenu() {
  if (loginPressed_ || !NetworkInterface::connected || NetworkInterface::connecting) return;
  if (!NetworkInterface::getSingleton()) return;
  auto* button = findWidget<Button>(assets::kLoginButton);
  auto* userField = findWidget<InputField>(assets::kLoginUserName);
  auto* passwordField = findWidget<InputField>(assets::kLoginPassword);
  if (!button || !userField || !passwordField) return;
  if (!user_.empty()) {
    userField->text = user_;
    passwordField->text = password_;
  } else if (!NetworkInterface::hasPreviousLoginData) {
    return;
  }
  loginPressed_ = button->click();
}

void ClientDriver::actInCharacterSelection() {
  if (character_.empty()) return;
  auto* button = findWidget<Button>(assets::kCharacterSelectButton);
  auto* name = findWidget<InputField>(assets::kCharacterName);
  if (!button || !name || !button->canBePressed()) return;
  if (!characterRequested_) {
    name->text = character_;
    characterRequested_ = button->click();
  } else if (!refusalReported_) {
    // The button works again only after a refusal.
    refusalReported_ = true;
    notices_ << "meridian-client: the server refused the character name " << character_ << "\n";
  }
}

}  // namespace meridian::app
