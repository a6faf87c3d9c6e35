#include "client_driver.h"

#include "assets/client_assets.h"
#include "core/client_logic.h"
#include "net/network_interface.h"
#include "platform/drawing/ui.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene_manager.h"
#include "wire/message_forms.h"

namespace meridian::app {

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
  if (loginPressed_) {
    readRefusal();
    return;
  }
  if (!NetworkInterface::connected || NetworkInterface::connecting) return;
  if (!NetworkInterface::getSingleton()) return;
  if (!plan_.createAccountEmail.empty() && !loginAfterCreation_) {
    pressCreateAccount();
    return;
  }
  pressLogin();
}

void ClientDriver::pressCreateAccount() {
  // The form is on the new-user panel, hidden until its control shows it.
  if (!GameObject::find(assets::kNewUserPanel)) {
    if (auto* show = GameObject::findComponent<Button>(assets::kNewUserButton)) show->click();
    return;
  }
  auto* button = GameObject::findComponent<Button>(assets::kCreateAccountButton);
  auto* user = GameObject::findComponent<InputField>(assets::kAccountUserName);
  auto* password = GameObject::findComponent<InputField>(assets::kAccountPassword);
  auto* password2 = GameObject::findComponent<InputField>(assets::kAccountPassword2);
  auto* email = GameObject::findComponent<InputField>(assets::kAccountEmail);
  auto* email2 = GameObject::findComponent<InputField>(assets::kAccountEmail2);
  if (!button || !user || !password || !password2 || !email || !email2) return;
  const std::pair<InputField*, const char*> fields[] = {{user, "user name (at least 2 characters)"},
                                                        {password, "password (at least 6 characters)"},
                                                        {password2, "password"},
                                                        {email, "e-mail address"},
                                                        {email2, "e-mail address"}};
  for (auto [field, what] : fields) field->textColor = Color::black();
  user->text = plan_.user;
  password->text = password2->text = plan_.password;
  email->text = email2->text = plan_.createAccountEmail;
  ClientLogic::lastEntryRefusal.clear();
  loginPressed_ = button->click();
  // The form marks what it will not send: a person reads the mark, so waiting for the
  // server would be waiting for nothing.
  for (auto [field, what] : fields) {
    if (field->textColor == Color::red()) {
      giveUpReason_ = std::string("the account form refused the ") + what;
      return;
    }
  }
}

void ClientDriver::pressLogin() {
  auto* button = GameObject::findComponent<Button>(assets::kLoginButton);
  auto* userField = GameObject::findComponent<InputField>(assets::kLoginUserName);
  auto* passwordField = GameObject::findComponent<InputField>(assets::kLoginPassword);
  if (!button || !userField || !passwordField) return;
  if (!plan_.user.empty()) {
    userField->text = plan_.user;
    passwordField->text = plan_.password;
  } else if (!NetworkInterface::hasPreviousLoginData) {
    return;
  }
  ClientLogic::lastEntryRefusal.clear();
  loginPressed_ = button->click();
}

void ClientDriver::readRefusal() {
  const std::string& refusal = ClientLogic::lastEntryRefusal;
  if (refusal.empty() || gaveUp()) return;
  namespace keyword = wire::keyword;
  if (refusal == keyword::kAccountCreateFailInUse && !loginAfterCreation_) {
    // Most likely this person's own account from an earlier run: try the pair.
    loginAfterCreation_ = true;
    Log::info("The account " + plan_.user + " exists already; logging in");
    loginPressed_ = false;
    // Back to the login form; the next look presses its button.
    if (auto* back = GameObject::findComponent<Button>(assets::kNewUserBackButton)) back->click();
    return;
  }
  if (refusal == keyword::kAccountCreateFailWtf) {
    giveUpReason_ = "the server refused to create the account " + plan_.user;
  } else if (refusal == keyword::kAccountCreateFailInUse || refusal == keyword::kLoginFailed ||
             refusal == keyword::kLoginFailedBd) {
    giveUpReason_ = "the server refused the login: wrong user name or password";
  }
}

void ClientDriver::actInCharacterSelection() {
  if (plan_.character.empty()) return;
  auto* button = GameObject::findComponent<Button>(assets::kCharacterSelectButton);
  auto* name = GameObject::findComponent<InputField>(assets::kCharacterName);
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
