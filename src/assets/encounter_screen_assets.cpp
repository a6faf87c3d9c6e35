// The encounter screen of the game scene: the heads-up display, the level-up screen,
// the effect icon resource and the map kit's holder with its camera; the ability
// buttons and the inventory are parts of their own.

#include <array>
#include <string>

#include "assets/asset_builders.h"
#include "assets/encounter_screen_assets.h"
#include "combat/effect_icon_controller.h"
#include "combat/encounter_input_logic.h"
#include "combat/level_up_screen_controller.h"
#include "core/map_singleton_handler.h"
#include "platform/device/map_kit.h"
#include "platform/drawing/camera.h"
#include "platform/drawing/ui.h"
#include "platform/engine/resources.h"
#include "screens/demo_bar_animator.h"
#include "screens/encounter_interface_handler.h"

namespace meridian::assets {
namespace {

// A bar drawn by a picture whose material shows "_Fill" and "_Delta".
ComponentRef<DemoBarAnimator> bar(const ObjectRef& parent, const char* name) {
  ObjectRef object = child(parent, name);
  object->addComponent<Image>().material.shader = "UI/Bar";
  return &object->addComponent<DemoBarAnimator>();
}

// The level-up screen, hidden; it shows its values and spends through its buttons.
void buildLevelUpScreen(const ComponentRef<Button>& levelUpButton) {
  ObjectRef screen = GameObject::create(kLevelUpScreen);
  auto& controller = screen->addComponent<LevelUpScreenController>();
  ComponentRef<LevelUpScreenController> ref(&controller);
  controller.LevelUpButton = levelUpButton;
  controller.Points = &widget<Text>(screen, kLevelUpPoints);

  using Action = void (LevelUpScreenController::*)();
  struct Attribute {
    const char* name;
    ComponentRef<Text> LevelUpScreenController::*value;
    Action spend, takeBack;
  };
  for (const Attribute& a : {Attribute{kLevelUpStrength, &LevelUpScreenController::Str,
                                       &LevelUpScreenController::incStr, &LevelUpScreenController::decStrength},
                             Attribute{kLevelUpAgility, &LevelUpScreenController::Agi, &LevelUpScreenController::incAgi,
                                       &LevelUpScreenController::decAgility},
                             Attribute{kLevelUpMind, &LevelUpScreenController::Mnd, &LevelUpScreenController::incMnd,
                                       &LevelUpScreenController::decMind},
                             Attribute{kLevelUpVitality, &LevelUpScreenController::Vit,
                                       &LevelUpScreenController::incVit, &LevelUpScreenController::decVitality}}) {
    controller.*a.value = &widget<Text>(screen, a.name);
    for (auto [suffix, action] : {std::pair{kSpendSuffix, a.spend}, std::pair{kTakeBackSuffix, a.takeBack}}) {
      widget<Button>(screen, std::string(a.name) + suffix).onClick.push_back([ref, action = action] {
        if (ref) (ref.get()->*action)();
      });
    }
  }
  Button& apply = widget<Button>(screen, kLevelUpApply);
  controller.Apply = &apply;
  apply.onClick.push_back([ref] {
    if (ref) ref->doIt();
  });
  if (levelUpButton) {
    levelUpButton->onClick.push_back([ref] {
      if (ref) ref->updateForLevelingMenu();
    });
  }
  screen->setActive(false);
}

}  // namespace

// Made with the main menu (or the first game scene a test builds on its own); it
// stays for the rest of the run.
void buildMapSingletonHandler() {
  if (MapSingletonHandler::MapSingleton) return;
  ObjectRef holder = GameObject::create(kMapSingletonHandler);
  auto& handler = holder->addComponent<MapSingletonHandler>();
  ObjectRef view = child(holder, kMapView);
  view->addComponent<MapView>();
  handler.mapView = view;
  // Not the main camera: the main camera copies this one every camera step.
  handler.renderTextureCamera = &widget<Camera>(holder, kMapRenderCamera);
}

void registerEncounterScreenPrefabs() {
  Resources::registerPrefab(EffectIconController::kPrefab, [](GameObject& root) {
    root.addComponent<Image>().sprite = "EffectIconFrame";
    auto& controller = root.addComponent<EffectIconController>();
    Image& picture = widget<Image>(root.ref(), "EffectIcon");
    picture.sprite = "EffectIcon";
    controller.effectIcon = &picture;
    controller.effectText = &widget<Text>(root.ref(), "EffectText");
  });
  registerInventoryPrefabs();
  registerAbilityPrefabs();
}

void buildEncounterScreen() {
  ObjectRef screenObject = GameObject::create(kEncounterScreen);
  auto& screen = screenObject->addComponent<EncounterInterfaceHandler>();
  ObjectRef lower = child(screenObject, kLowerEncounterPanel);
  lower->addComponent<Panel>();
  screen.lowerEncounterPanel = lower;

  screen.DebugHealthText = &widget<Text>(screenObject, "DebugHealthText");
  screen.DebugMagicText = &widget<Text>(screenObject, "DebugMagicText");
  screen.DebugStaminaText = &widget<Text>(screenObject, "DebugStaminaText");
  screen.DebugGPSAccuracy = &widget<Text>(screenObject, kDebugGPSAccuracy);
  screen.DebugTerrainLoading = &widget<Text>(screenObject, kDebugTerrainLoading);
  screen.PlayerHP = &widget<Text>(screenObject, kPlayerHP);
  screen.PlayerSP = &widget<Text>(screenObject, kPlayerSP);
  screen.PlayerMP = &widget<Text>(screenObject, kPlayerMP);
  screen.PlayerXP = &widget<Text>(screenObject, kPlayerXP);
  screen.HPBar = bar(screenObject, kHPBar);
  screen.SPBar = bar(screenObject, kSPBar);
  screen.MPBar = bar(screenObject, kMPBar);
  screen.XPBar = bar(screenObject, kXPBar);
  // All off: the faction the server reports stands until the player picks one.
  screen.toggleFactionNone = &widget<Toggle>(screenObject, kFactionNone);
  screen.toggleFactionRed = &widget<Toggle>(screenObject, kFactionRed);
  screen.toggleFactionYellow = &widget<Toggle>(screenObject, kFactionYellow);
  screen.toggleFactionBlue = &widget<Toggle>(screenObject, kFactionBlue);

  Button& levelUp = widget<Button>(screenObject, kLevelUpButton);
  screen.levelUpButton = &levelUp;
  // Hidden until the screen sees more experience than the next level needs.
  levelUp.gameObject().setActive(false);
  widget<Button>(screenObject, kPinCameraButton).onClick.push_back([] { EncounterInputLogic::togglePinLocation(); });

  buildAbilityButtons(screenObject);
  buildInventoryPanel(screenObject);
  buildLevelUpScreen(screen.levelUpButton);
  buildMapSingletonHandler();
}

}  // namespace meridian::assets
