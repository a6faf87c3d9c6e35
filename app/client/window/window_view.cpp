#include "window/window_view.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <utility>
#include <vector>

#include "assets/ability_assets.h"
#include "assets/client_assets.h"
#include "assets/encounter_screen_assets.h"
#include "assets/inventory_assets.h"
#include "combat/level_up_screen_controller.h"
#include "items/inventory_panel_controller.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene_manager.h"
#include "platform/sdl/window.h"
#include "screens/loading_circle_controller.h"
#include "screenshot_file.h"
#include "window_notices.h"
#include "window_size.h"
#include "wire/text.h"

namespace meridian::app {
namespace {

using sdl::Placement;
using sdl::SpriteShape;
using sdl::SpriteStyle;

// A marker this near the screen's edge may be cut off; the screenshot names one further in.
constexpr float kMarkerMargin = 40.0f;
// How far from the middle each of the main menu's two forms stands when both show:
// side by side on a wide screen, one above the other on a tall one.
constexpr float kFormsApart = 260.0f;
constexpr float kFormsStacked = 330.0f;
// The least canvas: the inventory's panel (1260 units) with a margin fits across a
// tall screen, the 1080 units of the screens' heights down a wide one.
constexpr glm::vec2 kLeastCanvas{1320.0f, 1080.0f};
// The ability buttons' row: their centres this far apart, this high over the bottom.
constexpr float kAbilitiesApart = 150.0f;
constexpr float kAbilitiesUp = 100.0f;
// How many of the nearest markers a screenshot tells of.
constexpr std::size_t kMarkersTold = 5;

std::string point(float x, float y) { return text::formatTruncated(x) + "," + text::formatTruncated(y); }

// Adding a half before the fraction is cut rounds to the nearest step: 0.85 becomes 216.75, then
// 217.25, and is logged as 217.
std::string channels(Color c) {
  return text::formatTruncated(c.r * 255.0f + 0.5f) + "," + text::formatTruncated(c.g * 255.0f + 0.5f) + "," +
         text::formatTruncated(c.b * 255.0f + 0.5f);
}

// The game's look: the shapes of its sprites, the texts of its controls, the colours
// of its bars and switches, and where its screens stand on a canvas of at least
// 1320 x 1080 (1920 x 1080 on a 16:9 screen); arrange() moves what depends on the
// screen's shape.
sdl::UiSkin gameSkin() {
  using namespace assets;
  sdl::UiSkin skin;
  skin.canvas = kLeastCanvas;
  for (const char* sprite : {"TitleBack", "TitleIR", "TitleFlash", "TitleAR"}) {
    skin.sprites[sprite] = {SpriteShape::Screen, 0, 0, ""};
  }
  const char* abilities[] = {"Strike", "Fire bolt", "Frost lance", "Second wind"};
  const Color abilityColours[] = {
      {1.0f, 0.85f, 0.7f, 1.0f}, {1.0f, 0.7f, 0.55f, 1.0f}, {0.7f, 0.85f, 1.0f, 1.0f}, {0.75f, 1.0f, 0.75f, 1.0f}};
  for (int i = 0; i < 4; ++i) {
    const std::string n = text::formatInt(i);
    skin.sprites["Ability" + n] = {SpriteShape::Box, 130, 130, abilities[i]};
    skin.tints[kAbilityButtonPrefix + n] = abilityColours[i];
  }
  for (const char* ring : {"SpinnerRing1", "SpinnerRing2", "SpinnerRing3"})
    skin.sprites[ring] = {SpriteShape::Ring, 0, 0, ""};
  skin.tints[kAbilitySpinner] = {0.1f, 0.25f, 0.85f, 1.0f};
  skin.tints["SpinnerRing2"] = {0.85f, 0.35f, 0.1f, 1.0f};
  skin.tints["SpinnerRing3"] = {0.15f, 0.6f, 0.25f, 1.0f};
  skin.sprites["EffectIconFrame"] = {SpriteShape::Frame, 56, 56, ""};
  skin.sprites["InventoryButton"] = {SpriteShape::Box, 0, 0, "Inventory"};

  skin.tints[kHPBar] = {0.85f, 0.12f, 0.12f, 1.0f};
  skin.tints[kSPBar] = {0.15f, 0.7f, 0.2f, 1.0f};
  skin.tints[kMPBar] = {0.2f, 0.35f, 0.95f, 1.0f};
  skin.tints[kXPBar] = {0.95f, 0.75f, 0.1f, 1.0f};
  skin.tints[kFactionRed] = Color::red();
  skin.tints[kFactionYellow] = {0.8f, 0.7f, 0.0f, 1.0f};
  skin.tints[kFactionBlue] = Color::blue();
  skin.tints[kFactionNone] = Color::grey();

  skin.captions = {{kCloseButton, "Quit"},
                   {kLoginUserName, "User name"},
                   {kLoginPassword, "Password"},
                   {kLoginButton, "Log in"},
                   {kNewUserButton, "New account"},
                   {kNewUserBackButton, "Back"},
                   {kAccountUserName, "User name"},
                   {kAccountPassword, "Password"},
                   {kAccountPassword2, "Password again"},
                   {kAccountEmail, "E-mail address"},
                   {kAccountEmail2, "E-mail address again"},
                   {kCreateAccountButton, "Create account"},
                   {kCharacterName, "Character name"},
                   {kCharacterSelectButton, "Create character"},
                   {kPlayerHP, "Health"},
                   {kPlayerSP, "Stamina"},
                   {kPlayerMP, "Magic"},
                   {kPlayerXP, "Experience"},
                   {kFactionNone, "None"},
                   {kFactionRed, "Red"},
                   {kFactionYellow, "Yellow"},
                   {kFactionBlue, "Blue"},
                   {kLevelUpButton, "Level up!"},
                   {kPinCameraButton, "Pin camera"},
                   {kLevelUpPoints, "Points to spend:"},
                   {kLevelUpApply, "Apply"},
                   {kLevelUpStrength, "Strength"},
                   {kLevelUpAgility, "Agility"},
                   {kLevelUpMind, "Mind"},
                   {kLevelUpVitality, "Vitality"}};
  for (const char* attribute : {kLevelUpStrength, kLevelUpAgility, kLevelUpMind, kLevelUpVitality}) {
    const std::string name = attribute;
    skin.captions[name + kSpendSuffix] = "+ " + skin.captions[name];
    skin.captions[name + kTakeBackSuffix] = "- " + skin.captions[name];
  }

  // The forms in the middle under the title; the login form steps aside while the
  // account's form stands beside it (arrange).
  for (const char* form : {kLoginForm, kAccountCreationForm, "CharacterSelection"})
    skin.placements[form] = Placement{{0.0f, 0.0f}, {0.5f, 0.5f}};
  skin.placements[kLevelUpScreen] = Placement{{0.0f, 40.0f}, {0.5f, 0.5f}};
  skin.keptRows.insert(kLevelUpButton);
  return skin;
}

// The size asked for, else the last run's, else the default; then what the display can show.
sdl::WindowSettings windowSettings(const ClientOptions& options) {
  WindowSize size = kDefaultWindowSize;
  if (options.windowSize) {
    size = *options.windowSize;
  } else if (std::optional<WindowSize> remembered = readRememberedWindowSize()) {
    size = *remembered;
  }
  if (std::optional<sdl::PointSize> usable = sdl::Window::usableDisplaySize()) {
    const WindowSize fitted = clampWindowSize(size, {usable->width, usable->height});
    if (!(fitted == size)) {
      Log::info("Window: " + formatWindowSize(size) + " is larger than the display's " +
                formatWindowSize({usable->width, usable->height}) + ", so " + formatWindowSize(fitted));
    }
    size = fitted;
  }
  sdl::WindowSettings settings;
  settings.width = size.width;
  settings.height = size.height;
  return settings;
}

// A panel the back press closes instead of quitting.
bool panelOpen() {
  const InventoryPanelController* inventory = InventoryPanelController::InventoryPanelControllerSingleton;
  return (inventory && inventory->isOpen) || LevelUpScreenController::isShown();
}

std::string pixelsFromTo(const sdl::PixelRect& r) {
  return "from " + point(r.min.x, r.min.y) + " to " + point(r.max.x, r.max.y);
}

// What stands by the screen's shape and by what shows. The login form and the
// account's form stand as a pair in the middle while both show, side by side on a wide
// screen, one above the other on a tall one; either alone in the middle. The ability
// buttons are a row in the lower right of a wide screen, in the bottom's middle of a
// tall one, with the effect icons' row over them there (beside them on a wide screen,
// from the bottom). The HUD's lines that come and go stand apart in the lower left,
// over both rows on a tall screen, so that the HUD's buttons stay under the pointer.
void arrange(sdl::UiSkin& skin, int width, int height) {
  using namespace assets;
  const bool tall = height > width;
  const bool both = accountFormBesideLogin();
  const glm::vec2 apart = tall ? glm::vec2(0.0f, kFormsStacked) : glm::vec2(-kFormsApart, 0.0f);
  skin.placements[kLoginForm].at = both ? apart : glm::vec2(0.0f);
  skin.placements[kAccountCreationForm].at = both ? -apart : glm::vec2(0.0f);
  for (int i = 0; i < 4; ++i) {
    const float step = kAbilitiesApart * static_cast<float>(i);
    skin.placements[kAbilityButtonPrefix + text::formatInt(i)] =
        tall ? Placement{{-1.5f * kAbilitiesApart + step, kAbilitiesUp}, {0.5f, 0.5f}, {0.0f, -1.0f}}
             : Placement{{-3.6f * kAbilitiesApart + step, kAbilitiesUp}, {0.5f, 0.5f}, {1.0f, -1.0f}};
  }
  const float overAbilities = tall ? 2.0f * kAbilitiesUp : 0.0f;
  skin.placements[kLowerEncounterPanel] = Placement{{0.0f, overAbilities}, {0.5f, 0.0f}, {0.0f, -1.0f}};
  const float lines = tall ? overAbilities + 120.0f : 40.0f;
  skin.placements[kDebugGPSAccuracy] = Placement{{20.0f, lines}, {0.0f, 0.5f}, {-1.0f, -1.0f}};
  skin.placements[kDebugTerrainLoading] = Placement{{20.0f, lines + 40.0f}, {0.0f, 0.5f}, {-1.0f, -1.0f}};
}

class WindowView : public ClientView {
 public:
  explicit WindowView(const ClientOptions& options) : options_(options), window_(windowSettings(options), gameSkin()) {
    window_.setKeyHandler([this](sdl::WindowKey key) { return onKey(key); });
  }

  ~WindowView() override {
    const sdl::PointSize size = window_.windowedSize();
    if (size.width > 0 && size.height > 0) rememberWindowSize({size.width, size.height});
    if (!options_.screenshotFile.empty() && !screenshotTaken_) {
      Log::warning("No screenshot: the run ended before frame " + text::formatInt(*options_.frames));
    }
    if (framesDrawn_ > 0) {
      Log::info("Window: " + text::formatInt(framesDrawn_) + " frames drawn, mean " +
                text::formatTwoDecimals(drawSeconds_ / static_cast<double>(framesDrawn_) * 1000.0) + " ms, longest " +
                text::formatTwoDecimals(longestDraw_ * 1000.0) + " ms");
    }
  }

  bool whileWaiting(const std::string& notice) override { return still(notice, true); }
  bool afterTheEnd(const std::string& notice) override {
    ended_ = true;
    return still(notice, false);
  }

  bool beforeFrame(std::int64_t framesRun) override {
    if (!window_.pollEvents()) {
      Log::info("Window closed");
      return false;
    }
    window_.setOverlay(overlay(true));
    arrange(window_.skin(), window_.width(), window_.height());
    // A player walking with the phone in hand does not touch it for minutes.
    window_.keepScreenOn(SceneManager::activeSceneName() == assets::kEncounter);
    const bool shot = !options_.screenshotFile.empty() && framesRun == *options_.frames;
    const bool keyShot = std::exchange(screenshotAsked_, false);
    sdl::RgbaImage picture;
    const auto started = std::chrono::steady_clock::now();
    const LoadingCircleController* busy = LoadingCircleController::LoadingCircleControllerSingleton;
    window_.present(busy && busy->IsLoadingCircleActive(), shot || keyShot ? &picture : nullptr);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    drawSeconds_ += seconds;
    longestDraw_ = std::max(longestDraw_, seconds);
    ++framesDrawn_;
    if (shot) screenshot(picture);
    if (keyShot) screenshotToPictures(picture);
    return true;
  }

  void notice(const GameEvent& event) override {
    if (shownInWindow(event)) notices_.add(event.text, now());
  }

 private:
  // No frame runs: the target's frame would stand still.
  bool still(const std::string& notice, bool widgets) {
    if (!window_.pollEvents() || leaveAsked_) {
      Log::info(leaveAsked_ ? "Escape pressed after the end: the window closes" : "Window closed");
      return false;
    }
    window_.setOverlay(overlay(false));
    arrange(window_.skin(), window_.width(), window_.height());
    window_.keepScreenOn(false);
    window_.presentStill(notice, widgets);
    return true;
  }

  double now() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count(); }

  // Whether the key goes on to the game.
  bool onKey(sdl::WindowKey key) {
    if (key == sdl::WindowKey::F12) {
      screenshotAsked_ = true;
      return false;
    }
    // Once the game is over a desktop's Escape leaves, as closing the window does.
    if (ended_) {
      leaveAsked_ = true;
      return false;
    }
    const bool open = panelOpen();
    const bool toGame = escape_.press(now(), open);
    // An answered prompt has not run out.
    if (toGame) wasAsking_ = false;
    if (!open) {
      Log::info(toGame ? "Escape pressed again: the back press goes to the game"
                       : "Escape pressed with nothing open: the game asks for it again");
    }
    return toGame;
  }

  sdl::Overlay overlay(bool running) {
    sdl::Overlay shown;
    const double t = now();
    if (SceneManager::activeSceneName() == assets::kMainMenu) shown.title = "Meridian";
    if (std::optional<TargetReport> target = running ? currentTargetReport() : std::nullopt) {
      sdl::Overlay::Frame frame;
      frame.name = target->name;
      frame.fill = target->maxHP > 0.0f ? target->hp / target->maxHP : 0.0f;
      frame.barText = text::formatRounded(std::max(0.0f, target->hp)) + " / " + text::formatRounded(target->maxHP);
      frame.line = text::formatRounded(target->distance) + " m" + (target->outOfReach ? ", out of reach" : "");
      frame.warning = target->outOfReach;
      shown.frame = std::move(frame);
    }
    for (WindowNotices::Shown& n : notices_.at(t)) shown.notices.push_back({std::move(n.text), n.opacity});
    // The main menu says that there is no connection; here is what to do about it.
    if (running && SceneManager::activeSceneName() == assets::kMainMenu) {
      if (std::optional<std::string> advice = connectionAdvice()) shown.notices.push_back({*advice, 1.0f});
    }
    const bool asking = escape_.asking(t);
    if (asking) shown.prompt = EscapeConfirmation::kPrompt;
    if (wasAsking_ && !asking) Log::info("Escape not pressed again: the game goes on");
    wasAsking_ = asking;
    return shown;
  }

  // F12: a picture in the pictures folder, said in the window and the log.
  void screenshotToPictures(const sdl::RgbaImage& picture) {
    const std::string folder = picturesFolder(processEnvironment);
    if (folder.empty()) {
      Log::warning("Screenshot: no pictures folder and no home folder");
      notices_.add("No screenshot: no folder to put it in", now());
      return;
    }
    const std::time_t clock = std::time(nullptr);
    std::tm local{};
    localtime_r(&clock, &local);
    const std::string path = freeScreenshotPath(folder, local);
    try {
      sdl::writePng(path, picture);
    } catch (const std::runtime_error& e) {
      Log::warning(std::string("Screenshot: ") + e.what());
      notices_.add("No screenshot: " + std::string(e.what()), now());
      return;
    }
    // The places first: a reader who waits for the saved line has them all.
    logPlaces();
    Log::info("Screenshot saved: " + path);
    // The name first: on a narrow screen the folder goes to a line of its own.
    const std::filesystem::path saved(path);
    notices_.add("Screenshot saved: " + saved.filename().string() + " in " + saved.parent_path().string(), now());
  }

  // The picture, and where the HUD and a monster's marker are on it, for whoever checks it.
  void screenshot(const sdl::RgbaImage& picture) {
    try {
      sdl::writePng(options_.screenshotFile, picture);
    } catch (const std::runtime_error& e) {
      Log::error(std::string("Screenshot: ") + e.what());
      return;
    }
    screenshotTaken_ = true;
    Log::info("Screenshot written: " + options_.screenshotFile + " (" + text::formatInt(picture.width) + "x" +
              text::formatInt(picture.height) + ")");
    logPlaces();
  }

  // Where the HUD, the inventory's buttons, the target's frame and the nearest marker
  // are on the last picture, for whoever checks it.
  void logPlaces() const {
    if (std::optional<sdl::PixelRect> bar = window_.ui().placeOf(assets::kHPBar)) {
      Log::info("Screenshot HUD: " + std::string(assets::kHPBar) + " " + pixelsFromTo(*bar));
    }
    std::vector<std::string> buttons{assets::kInventoryButton};
    for (int page = 1; page <= 5; ++page) buttons.push_back(assets::kInventoryPagePrefix + text::formatInt(page));
    for (const std::string& name : buttons) {
      if (std::optional<sdl::PixelRect> place = window_.ui().placeOf(name)) {
        Log::info("Screenshot button: " + name + " " + pixelsFromTo(*place));
      }
    }
    if (const std::optional<sdl::PixelRect>& frame = window_.overlayFramePlace()) {
      Log::info("Screenshot target frame: " + pixelsFromTo(*frame));
    }
    // The pieces of the layout, which must neither leave the screen nor cover each other.
    const auto piece = [](const std::string& name, const sdl::PixelRect& r) {
      if (r.max.x <= r.min.x || r.max.y <= r.min.y) return;
      Log::info("Screenshot widget: " + name + " " + pixelsFromTo(r));
    };
    if (const std::optional<sdl::PixelRect>& hud = window_.ui().columns()) piece("HUD", *hud);
    if (const std::optional<sdl::PixelRect>& frame = window_.overlayFramePlace()) piece("TargetFrame", *frame);
    std::vector<std::string> pieces{
        assets::kDebugGPSAccuracy, assets::kDebugTerrainLoading, assets::kLowerEncounterPanel, assets::kInventoryPanel,
        assets::kLevelUpScreen,    assets::kLoginForm,           assets::kAccountCreationForm};
    for (int i = 0; i < 4; ++i) pieces.push_back(assets::kAbilityButtonPrefix + text::formatInt(i));
    for (const std::string& name : pieces) {
      if (std::optional<sdl::PixelRect> place = window_.ui().placeOf(name)) piece(name, *place);
    }
    // Nearest first.
    for (const MarkerOnScreen& marker : markersOnScreen(kMarkerMargin, kMarkersTold)) {
      Log::info("Screenshot marker: " + text::forLog(marker.name) + " at " + point(marker.x, marker.y) + " colour " +
                channels(marker.color));
    }
  }

  const ClientOptions& options_;
  sdl::Window window_;
  const std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
  EscapeConfirmation escape_;
  bool ended_ = false;
  bool leaveAsked_ = false;
  bool wasAsking_ = false;
  bool screenshotAsked_ = false;
  WindowNotices notices_;
  bool screenshotTaken_ = false;
  std::int64_t framesDrawn_ = 0;
  double drawSeconds_ = 0.0;
  double longestDraw_ = 0.0;
};

}  // namespace

std::unique_ptr<ClientView> makeWindowView(const ClientOptions& options) {
  return std::make_unique<WindowView>(options);
}

}  // namespace meridian::app
