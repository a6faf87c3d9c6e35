#pragma once
// The player who plays by itself in the game scene, as a person at the screen would:
// it taps the nearest monster marker it sees, walks the phone towards it until an
// ability reaches, presses the ability buttons that can be pressed, spends the five
// points when the level-up button shows, and looks through the inventory now and
// then. It acts only through the widgets, the pointer and, while the position comes
// from the simulated service, the phone's position; it reads the client's records
// and scene to decide, never calls a handler or writes a record. The entry screens
// are the ClientDriver's.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "location/location_tracking.h"
#include "platform/backends/simulated_location_service.h"

namespace meridian {
class MonsterInstance;
}

namespace meridian::app {

class Autoplayer {
 public:
  // Frames from one press or tap to the next: a person's pace, so that the log reads
  // as a game being played.
  static constexpr int kFramesBetweenActions = 6;
  // Metres per second: a jog while the target is far, a walk for the last stretch.
  static constexpr double kJoggingPace = 3.0;
  static constexpr double kWalkingPace = 1.4;
  static constexpr double kWalkWithin = 15.0;
  // The phone stops at this share of the chosen ability's reach, so that the target
  // stays within it while it moves a little.
  static constexpr double kReachShare = 0.7;
  // With no monster to tap for this long, it walks towards the nearest one it knows.
  static constexpr double kSearchAfterSeconds = 3.0;
  // Seconds in the game before the first look at the inventory, and between looks.
  static constexpr double kFirstInventoryLook = 20.0;
  static constexpr double kInventoryLookInterval = 60.0;
  // After applying a level-up, the level-up button is left alone until the server's
  // report brings the new level, or this many seconds.
  static constexpr double kLevelUpWait = 10.0;

  Autoplayer() = default;

  // Before each frame.
  void act();

 private:
  // The one thing done in an action slot; false when nothing was to be done.
  bool takeAction();
  void enterGame();
  // The pointer pressed in the last frame goes up, and the tap's outcome is noted.
  void finishTap();
  bool tapNearestMonster();
  bool pressAbility();
  bool openLevelUpScreen();
  bool spendLevelUpPoint();
  bool lookAtInventory();
  bool pageInventory();
  // Moves the simulated phone towards the target, or towards the nearest monster
  // while searching; stops within reach.
  void walk();
  void noteTargetChanges();

  // The monster the client targets, while it is alive and shown.
  static std::shared_ptr<MonsterInstance> liveTarget();
  // Where the player stands in the local frame: the phone (walked, or as its service
  // reports it), else the own marker.
  std::optional<LocationTracking::LocalPoint> ownPosition() const;
  std::optional<double> distanceTo(const MonsterInstance& monster) const;
  // The reach to walk into: the longest of the abilities not cooling down from a press.
  static double wantedReach();

  bool inGame_ = false;
  int framesSinceAction_ = kFramesBetweenActions;
  double now_ = 0.0;
  double lastWalk_ = 0.0;

  // The phone, while the simulated service gives the position.
  std::shared_ptr<SimulatedLocationService> simulated_;
  std::optional<GeoPoint> phone_;
  bool walking_ = false;

  bool pointerDown_ = false;
  std::int64_t tappedUid_ = 0;
  // A tap that selected something else; the next choice prefers other monsters.
  std::int64_t missedUid_ = 0;
  std::int64_t targetUid_ = 0;
  std::string targetName_;
  double noTargetSince_ = 0.0;
  bool searching_ = false;
  int nextAbility_ = 0;

  int levelUpSpent_ = 0;
  std::optional<std::int32_t> levelBeforeApply_;
  double levelAppliedAt_ = 0.0;

  double nextInventoryLook_ = 0.0;
  int inventoryStep_ = 0;
};

}  // namespace meridian::app
