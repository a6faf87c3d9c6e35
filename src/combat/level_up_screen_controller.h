#pragma once
// The level-up screen: the player spends exactly five attribute points on strength,
// agility, mind and vitality and asks the server for the level with the new totals.
// The record itself is not changed; the server's next player update brings the
// values. The component sits on the screen's object, so it runs while it is shown.

#include <cstdint>
#include <memory>

#include "platform/drawing/ui.h"
#include "platform/engine/component.h"
#include "platform/engine/object_ref.h"

namespace meridian {

class PlayerInstance;

class LevelUpScreenController : public Component {
 public:
  static constexpr std::int32_t kPointsPerLevel = 5;

  // The choice so far and the values at opening.
  std::int32_t Strength = 0;
  std::int32_t Agility = 0;
  std::int32_t Mind = 0;
  std::int32_t Vitality = 0;
  std::int32_t BaseStrength = 0;
  std::int32_t BaseAgility = 0;
  std::int32_t BaseMind = 0;
  std::int32_t BaseVitality = 0;
  std::int32_t pointsAvail = 0;
  // --- set in the scene ---
  ComponentRef<Text> Str;
  ComponentRef<Text> Agi;
  ComponentRef<Text> Mnd;
  ComponentRef<Text> Vit;
  ComponentRef<Text> Points;
  ComponentRef<Button> Apply;
  // The encounter screen's button that opens this screen.
  ComponentRef<Button> LevelUpButton;
  // The player's own record, taken at opening.
  std::shared_ptr<PlayerInstance> player;

  // Opens the screen from the player's record with five points to spend; without a
  // record it logs an error and stays closed.
  void updateForLevelingMenu();
  void incStr();
  void incAgi();
  void incMnd();
  void incVit();
  void decStrength();
  void decAgility();
  void decMind();
  void decVitality();
  // Sends the new totals once every point is spent, and closes the screen.
  void doIt();
  // The texts and the apply button.
  void updateMenu();

  // The screen is up, so a back press now closes it rather than leaving the game.
  static bool isShown();

  LevelUpScreenController();
  ~LevelUpScreenController() override;

 protected:
  // The back key closes the screen without sending anything.
  void update() override;

 private:
  void spend(std::int32_t& chosen);
  void takeBack(std::int32_t& chosen, std::int32_t base);
  void close();

  // The screen of the game scene; there is one.
  static LevelUpScreenController* current_;
};

}  // namespace meridian
