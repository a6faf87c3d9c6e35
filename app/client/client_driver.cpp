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

ClientDriver::ClientDriver(Plan plan, std::ostream& notices) : plan_(std::move(plan)), notices_(notices) {}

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

// Once the connection is up: creates the account, or logs in with the given user
// or a remembered one.
void ClientDriver::actInMainMenu() {
  if (loginPressed_ || !NetworkInterface::connected || NetworkInterface::connecting) return;
  if (!NetworkInterface::getSingleton()) return;
  if (!plan_.createAccountEmail.empty()) {
    auto* button = findWidget<Button>(assets::kCreateAccountButton);
    auto* user = findWidget<InputField>(assets::kAccountUserName);
    auto* password = findWidget<InputField>(assets::kAccountPassword);
    auto* password2 = findWidget<InputField>(assets::kAccountPassword2);
    auto* email = findWidget<InputField>(assets::kAccountEmail);
    auto* email2 = findWidget<InputField>(assets::kAccountEmail2);
    if (!button || !user || !password || !password2 || !email || !email2) return;
    user->text = plan_.user;
    password->text = password2->text = plan_.password;
    email->text = email2->text = plan_.createAccountEmail;
    loginPressed_ = button->click();
    return;
  }
  auto* button = findWidget<Button>(assets::kLoginButton);
  auto* userField = findWidget<InputField>(assets::kLoginUserName);
  auto* passwordField = findWidget<InputField>(assets::kLoginPassword);
  if (!button || !userField || !passwordField) return;
  if (!plan_.user.empty()) {
    userField->text = plan_.user;
    passwordField->text = plan_.password;
  } else if (!NetworkInterface::hasPreviousLoginData) {
    return;
  }
  loginPressed_ = button->click();
}

void ClientDriver::actInCharacterSelection() {
  if (plan_.character.empty()) return;
  auto* button = findWidget<Button>(assets::kCharacterSelectButton);
  auto* name = findWidget<InputField>(assets::kCharacterName);
  if (!button || !name || !button->canBePressed()) return;
  if (!characterRequested_) {
    name->text = plan_.character;
    characterRequested_ = button->click();
  } else if (!refusalReported_) {
    // The button works again only after a refusal.
    refusalReported_ = true;
    notices_ << "meridian-client: the server refused the character name " << plan_.character << "\n";
  }
}

}  // namespace meridian::app
