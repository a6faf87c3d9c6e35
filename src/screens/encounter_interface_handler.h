#pragma once
// The encounter screen, the heads-up display of the game scene: the player's health,
// magic, stamina and experience as texts and bars, the level-up button, the accuracy
// warnings and the four faction switches. Other areas write its status lines, and
// the effect icons are laid out on its lower panel.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "platform/drawing/ui.h"
#include "platform/engine/component.h"
#include "platform/engine/object_ref.h"
#include "screens/demo_bar_animator.h"

namespace meridian {

class EncounterInterfaceHandler : public Component {
 public:
  // The one instance, set at start-up; none before the encounter scene has started
  // and after it is gone.
  static EncounterInterfaceHandler* encounterInterfaceHandlerSingleton;

  // --- set in the scene ---
  // Parent of the effect icons.
  ObjectRef lowerEncounterPanel;
  ComponentRef<Text> DebugHealthText;
  ComponentRef<Text> DebugMagicText;
  ComponentRef<Text> DebugStaminaText;
  // Location status line.
  ComponentRef<Text> DebugGPSAccuracy;
  // Terrain status line.
  ComponentRef<Text> DebugTerrainLoading;
  ComponentRef<Text> PlayerHP;
  ComponentRef<Text> PlayerSP;
  ComponentRef<Text> PlayerMP;
  ComponentRef<Text> PlayerXP;
  ComponentRef<DemoBarAnimator> HPBar;
  ComponentRef<DemoBarAnimator> SPBar;
  ComponentRef<DemoBarAnimator> MPBar;
  ComponentRef<DemoBarAnimator> XPBar;
  // Faction colour codes 1 to 4.
  ComponentRef<Toggle> toggleFactionNone;
  ComponentRef<Toggle> toggleFactionRed;
  ComponentRef<Toggle> toggleFactionYellow;
  ComponentRef<Toggle> toggleFactionBlue;
  // Opens the level-up screen.
  ComponentRef<Button> levelUpButton;

  // Above this mean accuracy, in metres, the screen warns.
  static constexpr float kAccuracyWarningMetres = 100.0f;

  ~EncounterInterfaceHandler() override;

  static EncounterInterfaceHandler* getEncounterInterfaceHandlerSingleton() {
    return encounterInterfaceHandlerSingleton;
  }

  // Nothing is drawn for a selection on this screen.
  void handleSelectionRendering(const ObjectRef& selection);

  static void resetClassState();

 protected:
  void start() override;
  void update() override;

 private:
  // The switches in the order of their codes: None, Red, Yellow, Blue.
  std::array<ComponentRef<Toggle>, 4> factionToggles() const;
  void updateFactionSwitches();
  void updateAccuracyWarning();

  // What the texts show, so that a frame in which nothing changed formats nothing.
  struct ShownPoints {
    float HP, MAXHP, MP, MAXMP, SP, MAXSP;
    std::int32_t XP, nextLevelXP, level;
    bool operator==(const ShownPoints&) const = default;
  };
  std::optional<ShownPoints> shownPoints_;
  // The accuracy and compass the warning was last written for, and what was written:
  // another area writes the same line too.
  std::optional<std::pair<float, bool>> warnedFor_;
  std::string warning_;
};

}  // namespace meridian
