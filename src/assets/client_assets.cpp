#include "assets/client_assets.h"

#include <string>

#include "assets/asset_builders.h"

#include "core/client_logic.h"
#include "entry/account_creation_gui_link.h"
#include "entry/character_selection_controller.h"
#include "location/location_tracking.h"
#include "net/network_interface.h"
#include "platform/camera.h"
#include "platform/game_object.h"
#include "platform/scene_manager.h"
#include "platform/ui.h"
#include "screens/loading_circle_controller.h"

namespace meridian::assets {
namespace {

void buildMainMenu() {
  mainCamera();
  // Sampled first, so that the rest of the frame sees this frame's position.
  GameObject::create("LocationTracking")->addComponent<LocationTracking>();
  GameObject::create("ClientLogic")->addComponent<ClientLogic>();
  buildMapSingletonHandler();

  ObjectRef networkObject = GameObject::create("NetworkInterface");
  ComponentRef<NetworkInterface> network(&networkObject->addComponent<NetworkInterface>());
  // The forms are objects of the main menu: they go when it goes, while the facade stays.
  ObjectRef login = GameObject::create("LoginForm");
  network->fieldLogin = &widget<InputField>(login, kLoginUserName);
  InputField& password = widget<InputField>(login, kLoginPassword);
  password.isPassword = true;
  network->fieldPassword = &password;
  widget<Button>(login, kLoginButton).onClick.push_back([network] {
    if (network) network->loginButtonAction();
  });
  network->outputConnectionText = &widget<Text>(login, kConnectionStatus);

  ObjectRef accountObject = GameObject::create("AccountCreationForm");
  auto& account = accountObject->addComponent<AccountCreationGUILink>();
  account.fieldUserName = &widget<InputField>(accountObject, kAccountUserName);
  for (auto [field, name] : {std::pair{&account.fieldPassword, kAccountPassword},
                             std::pair{&account.fieldPassword2, kAccountPassword2}}) {
    InputField& input = widget<InputField>(accountObject, name);
    input.isPassword = true;
    *field = &input;
  }
  account.fieldEmail = &widget<InputField>(accountObject, kAccountEmail);
  account.fieldEmail2 = &widget<InputField>(accountObject, kAccountEmail2);
  ComponentRef<AccountCreationGUILink> accountRef(&account);
  widget<Button>(accountObject, kCreateAccountButton).onClick.push_back([accountRef] {
    if (accountRef) accountRef->DoAccountCreationAttempt();
  });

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
