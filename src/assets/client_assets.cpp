#include "assets/client_assets.h"

#include <string>

#include "assets/asset_builders.h"

#include "core/client_logic.h"
#include "entry/account_creation_gui_link.h"
#include "entry/character_selection_controller.h"
#include "location/location_tracking.h"
#include "net/network_interface.h"
#include "platform/drawing/camera.h"
#include "platform/drawing/ui.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene_manager.h"
#include "screens/app_close_handler.h"
#include "screens/intro_background_handler.h"
#include "screens/loading_circle_controller.h"
#include "screens/panel_off.h"

namespace meridian::assets {
namespace {

// Shows or hides an object, as the new-user panel's two controls do.
void showOnClick(Button& button, const ObjectRef& object, bool shown) {
  button.onClick.push_back([object, shown] {
    if (object) object->setActive(shown);
  });
}

// The login form of the network facade, with the control that shows the new-user panel.
void buildLoginForm(const ComponentRef<NetworkInterface>& network, const ObjectRef& newUserPanel) {
  ObjectRef login = GameObject::create(kLoginForm);
  network->fieldLogin = &widget<InputField>(login, kLoginUserName);
  InputField& password = widget<InputField>(login, kLoginPassword);
  password.isPassword = true;
  network->fieldPassword = &password;
  widget<Button>(login, kLoginButton).onClick.push_back([network] {
    if (network) network->loginButtonAction();
  });
  network->outputConnectionText = &widget<Text>(login, kConnectionStatus);
  showOnClick(widget<Button>(login, kNewUserButton), newUserPanel, true);
}

// The account-creation form. Its component sits above the new-user panel, so that it
// starts (and the server's answers find it) while the panel is hidden; the fields
// and buttons are on the panel. Returns the panel.
ObjectRef buildAccountCreationForm() {
  ObjectRef accountObject = GameObject::create(kAccountCreationForm);
  auto& account = accountObject->addComponent<AccountCreationGUILink>();
  ObjectRef panel = child(accountObject, kNewUserPanel);
  panel->addComponent<Panel>();
  account.fieldUserName = &widget<InputField>(panel, kAccountUserName);
  for (auto [field, name] :
       {std::pair{&account.fieldPassword, kAccountPassword}, std::pair{&account.fieldPassword2, kAccountPassword2}}) {
    InputField& input = widget<InputField>(panel, name);
    input.isPassword = true;
    *field = &input;
  }
  account.fieldEmail = &widget<InputField>(panel, kAccountEmail);
  account.fieldEmail2 = &widget<InputField>(panel, kAccountEmail2);
  ComponentRef<AccountCreationGUILink> accountRef(&account);
  widget<Button>(panel, kCreateAccountButton).onClick.push_back([accountRef] {
    if (accountRef) accountRef->DoAccountCreationAttempt();
  });
  showOnClick(widget<Button>(panel, kNewUserBackButton), panel, false);
  return panel;
}

// The title screen: the background's two pairs of pictures, the close control, and
// the hiding of the new-user panel when the menu starts.
void buildTitleScreen(const ObjectRef& newUserPanel) {
  ObjectRef title = GameObject::create(kTitleScreen);
  auto& background = title->addComponent<IntroBackgroundHandler>();
  auto picture = [&title](const char* name, Color color) {
    Image& image = widget<Image>(title, name);
    image.sprite = name;
    image.color = color;
    return &image;
  };
  // A night-blue back pair; the flash pair, warm white, shows only in bursts.
  background.TitleBack = picture("TitleBack", {0.05f, 0.07f, 0.16f, 1.0f});
  background.TitleIR = picture("TitleIR", {0.05f, 0.07f, 0.16f, 1.0f});
  background.TitleFlash = picture("TitleFlash", {1.0f, 0.93f, 0.8f, 0.0f});
  background.TitleAR = picture("TitleAR", {1.0f, 0.93f, 0.8f, 0.0f});

  ComponentRef<AppCloseHandler> close(&title->addComponent<AppCloseHandler>());
  widget<Button>(title, kCloseButton).onClick.push_back([close] {
    if (close) close->CloseApp();
  });
  title->addComponent<panelOff>().NewUserPanel = newUserPanel;
}

void buildMainMenu() {
  mainCamera();
  // Sampled first, so that the rest of the frame sees this frame's position.
  GameObject::create("LocationTracking")->addComponent<LocationTracking>();
  GameObject::create("ClientLogic")->addComponent<ClientLogic>();
  buildMapSingletonHandler();

  ObjectRef networkObject = GameObject::create("NetworkInterface");
  ComponentRef<NetworkInterface> network(&networkObject->addComponent<NetworkInterface>());
  // The forms are objects of the main menu: they go when it goes, while the facade stays.
  ObjectRef newUserPanel = buildAccountCreationForm();
  buildLoginForm(network, newUserPanel);
  buildTitleScreen(newUserPanel);

  // The busy indicator outlives the main menu; it is made once.
  if (!LoadingCircleController::LoadingCircleControllerSingleton) {
    GameObject::create("LoadingCircle")->addComponent<LoadingCircleController>();
  }
}

void buildCharacterSelect() {
  mainCamera();
  ObjectRef selection = GameObject::create("CharacterSelection");
  auto& controller = selection->addComponent<CharacterSelectionController>();
  controller.CharacterNamingText = &widget<InputField>(selection, kCharacterName);
  Button& button = widget<Button>(selection, kCharacterSelectButton);
  controller.CharacterSelectButton = &button;
  ComponentRef<CharacterSelectionController> controllerRef(&controller);
  button.onClick.push_back([controllerRef] {
    if (controllerRef) controllerRef->TryCharacterCreation();
  });
}

void buildEncounter() {
  ObjectRef camera = mainCamera();
  buildWorldObjects(camera);
  buildEncounterScreen();
  buildZoneObjects();
  buildTerrainObjects();
}

}  // namespace

ObjectRef mainCamera() {
  ObjectRef camera = GameObject::create("Main Camera");
  camera->setTag(Camera::kMainCameraTag);
  camera->addComponent<Camera>();
  return camera;
}

void registerClientAssets() {
  registerWorldPrefabs();
  registerQuestPrefabs();
  registerEncounterScreenPrefabs();
  registerTerrainPrefabs();
  SceneManager::registerScene(kMainMenu, buildMainMenu);
  SceneManager::registerScene(kCharacterSelect, buildCharacterSelect);
  SceneManager::registerScene(kEncounter, buildEncounter);
}

}  // namespace meridian::assets
