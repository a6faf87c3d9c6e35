#include "window/window_view.h"

#include <algorithm>
#include <chrono>

#include "assets/ability_assets.h"
#include "assets/client_assets.h"
#include "assets/encounter_screen_assets.h"
#include "assets/inventory_assets.h"
#include "platform/engine/log.h"
#include "platform/sdl/window.h"
#include "screens/loading_circle_controller.h"
#include "wire/text.h"

namespace meridian::app {
namespace {

using sdl::Placement;
using sdl::SpriteShape;
using sdl::SpriteStyle;

// A marker this near the screen's edge may be cut off; the screenshot names one further in.
constexpr float kMarkerMargin = 40.0f;

std::string point(float x, float y) { return text::formatTruncated(x) + "," + text::formatTruncated(y); }

std::string channels(Color c) {
  return text::formatTruncated(c.r * 255.0f + 0.5f) + "," + text::formatTruncated(c.g * 255.0f + 0.5f) + "," +
         text::formatTruncated(c.b * 255.0f + 0.5f);
}

// The game's look: the shapes of its sprites, the texts of its controls, the colours
// of its bars and switches, and where its screens stand on the 1920 x 1080 canvas.
sdl::UiSkin gameSkin() {
  using namespace assets;
  sdl::UiSkin skin;
  for (const char* sprite : {"TitleBack", "TitleIR", "TitleFlash", "TitleAR"}) {
    skin.sprites[sprite] = {SpriteShape::Screen, 0, 0, ""};
  }
  const char* abilities[] = {"Strike", "Fire bolt", "Frost lance", "Second wind"};
  const Color abilityColours[] = {
      {1.0f, 0.85f, 0.7f, 1.0f}, {1.0f, 0.7f, 0.55f, 1.0f}, {0.7f, 0.85f, 1.0f, 1.0f}, {0.75f, 1.0f, 0.75f, 1.0f}};
  for (int i = 0; i < 4; ++i) {
    const std::string n = text::formatInt(i);
    skin.sprites["Ability" + n] = {SpriteShape::Box, 130, 130, abilities[i]};
    const std::string button = kAbilityButtonPrefix + n;
    // Four in a row in the lower right, clear of the screen's edge.
    skin.placements[button] = Placement{{420.0f + 150.0f * static_cast<float>(i), -440.0f}, {0.5f, 0.5f}};
    skin.tints[button] = abilityColours[i];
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

  skin.placements["LoginForm"] = Placement{{-260.0f, 120.0f}, {0.5f, 0.5f}};
  skin.placements["AccountCreationForm"] = Placement{{260.0f, 120.0f}, {0.5f, 0.5f}};
  skin.placements["CharacterSelection"] = Placement{{0.0f, 60.0f}, {0.5f, 0.5f}};
  skin.placements[kLevelUpScreen] = Placement{{0.0f, 40.0f}, {0.5f, 0.5f}};
  // The effect icons' row is laid out from the bottom of the screen.
  skin.placements[kLowerEncounterPanel] = Placement{{0.0f, -540.0f}, {0.5f, 0.0f}};
  // The HUD's lines that come and go stand apart, in the lower left, or keep their row,
  // so that the HUD's buttons stay under the pointer.
  skin.placements[kDebugGPSAccuracy] = Placement{{-940.0f, -500.0f}, {0.0f, 0.5f}};
  skin.placements[kDebugTerrainLoading] = Placement{{-940.0f, -460.0f}, {0.0f, 0.5f}};
  skin.keptRows.insert(kLevelUpButton);
  return skin;
}

class WindowView : public ClientView {
 public:
  explicit WindowView(const ClientOptions& options) : options_(options), window_(sdl::WindowSettings{}, gameSkin()) {}

  ~WindowView() override {
    if (!options_.screenshotFile.empty() && !screenshotTaken_) {
      Log::warning("No screenshot: the run ended before frame " + text::formatInt(*options_.frames));
    }
    if (framesDrawn_ > 0) {
      Log::info("Window: " + text::formatInt(framesDrawn_) + " frames drawn, mean " +
                text::formatTwoDecimals(drawSeconds_ / static_cast<double>(framesDrawn_) * 1000.0) + " ms, longest " +
                text::formatTwoDecimals(longestDraw_ * 1000.0) + " ms");
    }
  }

  bool whileWaiting(const std::string& notice) override {
    if (!window_.pollEvents()) {
      Log::info("Window closed");
      return false;
    }
    window_.presentStill(notice);
    return true;
  }

  bool beforeFrame(std::int64_t framesRun) override {
    if (!window_.pollEvents()) {
      Log::info("Window closed");
      return false;
    }
    const bool shot = !options_.screenshotFile.empty() && framesRun == *options_.frames;
    sdl::RgbaImage picture;
    const auto started = std::chrono::steady_clock::now();
    const LoadingCircleController* busy = LoadingCircleController::LoadingCircleControllerSingleton;
    window_.present(busy && busy->IsLoadingCircleActive(), shot ? &picture : nullptr);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    drawSeconds_ += seconds;
    longestDraw_ = std::max(longestDraw_, seconds);
    ++framesDrawn_;
    if (shot) screenshot(picture);
    return true;
  }

 private:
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
    if (std::optional<sdl::PixelRect> bar = window_.ui().placeOf(assets::kHPBar)) {
      Log::info("Screenshot HUD: " + std::string(assets::kHPBar) + " from " + point(bar->min.x, bar->min.y) + " to " +
                point(bar->max.x, bar->max.y));
    }
    if (std::optional<MarkerOnScreen> marker = nearestMarkerOnScreen(kMarkerMargin)) {
      Log::info("Screenshot marker: " + text::forLog(marker->name) + " at " + point(marker->x, marker->y) + " colour " +
                channels(marker->color));
    }
  }

  const ClientOptions& options_;
  sdl::Window window_;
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
