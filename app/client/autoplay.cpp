#include "autoplay.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "assets/ability_assets.h"
#include "assets/client_assets.h"
#include "assets/encounter_screen_assets.h"
#include "assets/inventory_assets.h"
#include "combat/ten_second_timeout.h"
#include "core/client_logic.h"
#include "items/inventory_button_handler.h"
#include "platform/device/device_services.h"
#include "platform/drawing/camera.h"
#include "platform/drawing/ui.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input.h"
#include "platform/engine/log.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/time.h"
#include "platform/physics/collider.h"
#include "wire/text.h"
#include "world/character_instance.h"

namespace meridian::app {
namespace {

// The ability buttons are numbered from 0 on; the first missing number ends them.
constexpr int kMostAbilities = 8;
// While walking, the phone sets off again only when the goal is this much beyond the
// stopping distance, so that a target moving a little does not start and stop it.
constexpr double kSetOffMargin = 2.0;
// Searching for a monster to tap, the phone stops this near the nearest one.
constexpr double kSearchStop = 20.0;
// A stalled frame does not make the phone leap.
constexpr double kLongestStep = 0.25;

// The order in which the five points of a level-up are spent.
constexpr const char* kSpendingPlan[] = {assets::kLevelUpStrength, assets::kLevelUpVitality, assets::kLevelUpMind,
                                         assets::kLevelUpStrength, assets::kLevelUpAgility};

// The notices carry the server's names of monsters and items: escaped for the log.
void notice(const std::string& text) { Log::info("Autoplay: ", text::forLog(text)); }

ObjectRef abilityButton(int ability) {
  return GameObject::find(std::string(assets::kAbilityButtonPrefix) + text::formatInt(ability));
}

// Where a tap hits the marker: the middle of what a tap can hit.
glm::vec3 tapPoint(GameObject& marker) {
  // The collider's centre is given in the marker's own coordinates and has to be transformed into
  // the world before it is projected; a marker without a collider offers its origin.
  auto* collider = marker.getComponent<SphereCollider>();
  return collider ? marker.transform().transformPoint(collider->center) : marker.transform().position();
}

// Distance over the ground: height (y) is left out, since a LocalPoint has none.
double distanceBetween(const LocationTracking::LocalPoint& a, const glm::vec3& b) {
  return std::hypot(static_cast<double>(b.x) - a.x, static_cast<double>(b.z) - a.z);
}

std::string metres(double distance) { return text::formatTruncated(distance) + " m away"; }

// The marker is part of the test because shownAt() dereferences it; call this before asking where
// a monster stands.
bool alive(const CharacterInstance& c) { return c.attachedObject && c.HP > 0.0f; }

// Where the monster's marker stands now; of its place the record keeps only its first report's.
glm::vec3 shownAt(const MonsterInstance& monster) { return monster.attachedObject->transform().position(); }

// What the slots of the open inventory page say, in the panel's order.
std::string inventoryPageText() {
  ObjectRef panel = GameObject::find(assets::kInventoryPanel);
  if (!panel) return "closed";
  std::string shown;
  for (const Transform* slot : panel->transform().children()) {
    const GameObject& object = slot->gameObject();
    // Children that are already destroyed or carry no slot handler are not slots.
    if (object.isDestroyed() || !object.getComponent<InventoryButtonHandler>()) continue;
    const Text* label = object.getComponentInChildren<Text>();
    if (!label) continue;
    // Leading spaces are cut, and a label of nothing but spaces counts as an empty slot: "  Sword"
    // is listed as "Sword", "   " not at all.
    const std::size_t first = label->text.find_first_not_of(' ');
    if (first == std::string::npos) continue;
    if (!shown.empty()) shown += ", ";
    shown += label->text.substr(first);
  }
  return shown.empty() ? "nothing" : shown;
}

}  // namespace

void Autoplayer::act() {
  // Read once, so that every wait and step of this frame is measured against the same moment.
  now_ = Time::realtimeSinceStartup();
  if (SceneManager::activeSceneName() != assets::kEncounter) {
    // A tap still held when the scene changes is released here, or the pointer would stay down in
    // the next scene.
    if (pointerDown_) finishTap();
    inGame_ = false;
    return;
  }
  if (!inGame_) enterGame();
  if (pointerDown_) finishTap();
  noteTargetChanges();
  walk();
  // The counter returns to 0 only after an action that succeeded. After one, the next five frames
  // pass and the sixth may act; after a failure the count stays high and the next frame tries
  // again.
  if (++framesSinceAction_ < kFramesBetweenActions) return;
  if (takeAction()) framesSinceAction_ = 0;
}

void Autoplayer::enterGame() {
  inGame_ = true;
  // The cast gives null when another kind of service supplies the position; walk() then moves
  // nothing and ownPosition() reads the player's marker.
  simulated_ = std::dynamic_pointer_cast<SimulatedLocationService>(DeviceServices::current().location);
  // Forgotten, so that walk() takes the starting point anew from the service.
  phone_.reset();
  walking_ = false;
  // Without this the first step would count the time spent outside the game scene.
  lastWalk_ = now_;
  noTargetSince_ = now_;
  nextInventoryLook_ = now_ + kFirstInventoryLook;
  notice(simulated_ ? "playing; the simulated phone walks to the monsters"
                    : "playing where the device is; its position is not moved");
}

bool Autoplayer::takeAction() {
  std::shared_ptr<PlayerInstance> self = ClientLogic::getLocalPlayerReference();
  // A fallen character waits to stand up again.
  if (!self || !alive(*self)) return false;
  // While one of these screens is open it gets all the actions: no monster is tapped and no
  // ability pressed until it has gone.
  if (GameObject::find(assets::kLevelUpScreen)) return spendLevelUpPoint();
  if (GameObject::find(assets::kInventoryPanel)) return pageInventory();
  if (openLevelUpScreen()) return true;
  // If the button cannot be pressed, the look stays due and the turn goes to the fight instead.
  if (now_ >= nextInventoryLook_ && lookAtInventory()) return true;
  if (!liveTarget()) return tapNearestMonster();
  return pressAbility();
}

// --- targets ------------------------------------------------------------------------

std::shared_ptr<MonsterInstance> Autoplayer::liveTarget() {
  ClientLogic* logic = ClientLogic::getClientLogicSingleton();
  if (!logic || !logic->currentTarget || !logic->currentTarget->isMonster) return nullptr;
  // Only the UID is taken from the current target; HP and marker are judged on the instance found
  // by it, and there may be none.
  std::shared_ptr<MonsterInstance> monster = ClientLogic::getMonsterInstance(logic->currentTarget->UID);
  return monster && alive(*monster) ? monster : nullptr;
}

bool Autoplayer::tapNearestMonster() {
  Camera* camera = Camera::main();
  std::optional<LocationTracking::LocalPoint> here = ownPosition();
  if (!camera || !here) return false;
  const auto width = static_cast<float>(Screen::width());
  const auto height = static_cast<float>(Screen::height());
  struct Candidate {
    std::int64_t uid;
    glm::vec2 at;
    double distance;
  };
  // The monster whose tap went wrong last time is kept apart and used only when there is no other.
  // With monster 7 missed at 5 m and monster 9 at 12 m, 9 is tapped.
  std::optional<Candidate> best, missed;
  for (const auto& monster : ClientLogic::ClientMonstersList) {
    if (!alive(*monster)) continue;
    // The point is in pixels with y counted from the bottom, and z tells front from behind. On a
    // screen 1000 high, y must lie above 200 and below 1000.
    const glm::vec3 at = camera->worldToScreenPoint(tapPoint(*monster->attachedObject));
    // On the screen, in front of the camera, and above the bottom fifth that taps leave alone.
    if (!(at.z > 0.0f && at.x >= 0.0f && at.x < width && at.y > height / 5.0f && at.y < height)) continue;
    // The screen point decides where to tap, but the ranking goes by distance on the ground.
    Candidate candidate{monster->UID, {at.x, at.y}, distanceBetween(*here, shownAt(*monster))};
    std::optional<Candidate>& slot = monster->UID == missedUid_ ? missed : best;
    if (!slot || candidate.distance < slot->distance) slot = candidate;
  }
  if (!best) best = missed;
  if (!best) return false;
  // The pointer stays down until the next act(), so that a frame runs with it pressed.
  Input::pressPointer(best->at);
  pointerDown_ = true;
  tappedUid_ = best->uid;
  return true;
}

void Autoplayer::finishTap() {
  Input::releasePointer();
  pointerDown_ = false;
  // The frame since the press has let the client choose, so its target now is the outcome of the
  // tap.
  std::shared_ptr<MonsterInstance> target = liveTarget();
  // Another marker in the way took the tap: try the others first next time.
  missedUid_ = target && target->UID == tappedUid_ ? 0 : tappedUid_;
}

void Autoplayer::noteTargetChanges() {
  std::shared_ptr<MonsterInstance> target = liveTarget();
  // UID 0 stands for no target, here and in targetUid_.
  const std::int64_t uid = target ? target->UID : 0;
  if (uid == targetUid_) return;
  // Defeated or out of view, the client drops it alike.
  if (targetUid_ != 0) notice(targetName_ + " is gone; looking for the next monster");
  targetUid_ = uid;
  // The name is copied, because the monster's record may be gone by the time its loss is reported.
  targetName_ = target ? target->name : "";
  if (target) {
    std::optional<double> distance = distanceTo(*target);
    notice("target chosen: " + target->name + (distance ? ", " + metres(*distance) : ""));
  } else {
    // The wait before searching runs from this moment.
    noTargetSince_ = now_;
  }
}

// --- abilities ----------------------------------------------------------------------

bool Autoplayer::pressAbility() {
  std::shared_ptr<MonsterInstance> target = liveTarget();
  if (!target) return false;
  std::optional<double> distance = distanceTo(*target);
  // With no buttons count stays 0 and the loop below does not run, so the remainder is never taken
  // by zero.
  int count = 0;
  while (count < kMostAbilities && abilityButton(count)) ++count;
  // Round the buttons, so that every ability gets its turn.
  for (int k = 0; k < count; ++k) {
    // With 3 buttons and nextAbility_ at 2, the order tried is 2, 0, 1.
    const int ability = (nextAbility_ + k) % count;
    ObjectRef object = abilityButton(ability);
    auto* button = object->getComponent<Button>();
    if (!button || !button->canBePressed()) continue;
    // The reach the button shows: the client lets it be pressed on the server's last
    // distance, which may still be the one of the previous target.
    auto* cooldown = object->getComponent<TenSecondTimeout>();
    // When the distance is unknown this check is passed over, and the button's own state decides.
    if (cooldown && distance && *distance > cooldown->maxRange) continue;
    if (!button->click()) continue;
    // Moves on only after a press that worked; from ability 2 of 3 it wraps to 0.
    nextAbility_ = (ability + 1) % count;
    notice("ability " + text::formatInt(ability) + " used on " + target->name +
           (distance ? ", " + metres(*distance) : ""));
    return true;
  }
  return false;
}

// Takes the longest reach among the ready abilities, or else that of the one ready soonest, so
// that the phone is in place when it comes back. Ready reaches of 5 and 12 give 12; with both
// cooling down, 4 s left on the 12 and 2 s on the 5, the answer is 5.
double Autoplayer::wantedReach() {
  double ready = 0.0;
  double soonest = std::numeric_limits<double>::infinity();
  double soonestReach = 0.0;
  for (int ability = 0; ability < kMostAbilities; ++ability) {
    ObjectRef object = abilityButton(ability);
    if (!object) break;
    auto* cooldown = object->getComponent<TenSecondTimeout>();
    if (!cooldown) continue;
    if (cooldown->timeLeft <= TenSecondTimeout::kHeldTime) {
      ready = std::max(ready, static_cast<double>(cooldown->maxRange));
    } else if (cooldown->timeLeft < soonest) {
      soonest = cooldown->timeLeft;
      soonestReach = cooldown->maxRange;
    }
  }
  if (ready > 0.0) return ready;
  // 10 stands in when no button gives a reach, so the result is above zero in each case.
  return soonestReach > 0.0 ? soonestReach : 10.0;
}

// --- level-up -----------------------------------------------------------------------

bool Autoplayer::openLevelUpScreen() {
  // Set while an applied level-up awaits its result. Applied at level 4 at second 100, the button
  // is left alone until level 5 is reported or second 110 comes; otherwise a button still showing
  // would be pressed again.
  if (levelBeforeApply_) {
    std::shared_ptr<PlayerInstance> self = ClientLogic::getLocalPlayerReference();
    const bool risen = self && self->level > *levelBeforeApply_;
    if (!risen && now_ - levelAppliedAt_ < kLevelUpWait) return false;
    levelBeforeApply_.reset();
  }
  auto* button = GameObject::findComponent<Button>(assets::kLevelUpButton);
  if (!button || !button->click()) return false;
  levelUpSpent_ = 0;
  notice("the level-up button shows; spending the five points");
  return true;
}

// Spends one point a call and goes by the number the screen shows, not by its own count; at zero
// it applies the choice.
bool Autoplayer::spendLevelUpPoint() {
  auto* points = GameObject::findComponent<Text>(assets::kLevelUpPoints);
  std::int32_t left = 0;
  try {
    left = points ? text::parseInt32(points->text) : 0;
  } catch (const text::ParseError&) {
    // A number that cannot be read yet is no reason to apply; the next frame looks again.
    return false;
  }
  if (left > 0) {
    // The remainder keeps the index inside the plan: a sixth point would go to strength again.
    const char* attribute = kSpendingPlan[static_cast<std::size_t>(levelUpSpent_) % std::size(kSpendingPlan)];
    auto* spend = GameObject::findComponent<Button>(std::string(attribute) + assets::kSpendSuffix);
    if (!spend || !spend->click()) return false;
    ++levelUpSpent_;
    return true;
  }
  auto value = [](const char* name) {
    auto* label = GameObject::findComponent<Text>(name);
    return label ? label->text : "?";
  };
  // Gathered before the click on apply, while the screen still shows the values.
  const std::string chosen = "strength " + value(assets::kLevelUpStrength) + ", agility " +
                             value(assets::kLevelUpAgility) + ", mind " + value(assets::kLevelUpMind) + ", vitality " +
                             value(assets::kLevelUpVitality);
  auto* apply = GameObject::findComponent<Button>(assets::kLevelUpApply);
  if (!apply || !apply->click()) return false;
  std::shared_ptr<PlayerInstance> self = ClientLogic::getLocalPlayerReference();
  // Without an own record 0 is kept, and any level above it then counts as risen.
  levelBeforeApply_ = self ? self->level : 0;
  levelAppliedAt_ = now_;
  notice("level-up asked for: " + chosen);
  return true;
}

// --- inventory ----------------------------------------------------------------------

bool Autoplayer::lookAtInventory() {
  auto* open = GameObject::findComponent<Button>(assets::kInventoryButton);
  if (!open || !open->click()) return false;
  inventoryStep_ = 0;
  // Counted from this look rather than from when it was due, so a late look is not followed by a
  // hurried one.
  nextInventoryLook_ = now_ + kInventoryLookInterval;
  return true;
}

bool Autoplayer::pageInventory() {
  // A look: the second page, back to the first, then the panel closes again.
  constexpr int kPages[] = {2, 1};
  // Each call does one step, and a click that fails leaves inventoryStep_ alone, so the same step
  // is repeated.
  if (inventoryStep_ < static_cast<int>(std::size(kPages))) {
    const int page = kPages[inventoryStep_];
    auto* button = GameObject::findComponent<Button>(std::string(assets::kInventoryPagePrefix) + text::formatInt(page));
    if (!button || !button->click()) return false;
    ++inventoryStep_;
    notice("inventory page " + text::formatInt(page) + ": " + inventoryPageText());
    return true;
  }
  // The button that opened the panel also closes it.
  auto* close = GameObject::findComponent<Button>(assets::kInventoryButton);
  if (!close || !close->click()) return false;
  inventoryStep_ = 0;
  return true;
}

// --- walking ------------------------------------------------------------------------

std::optional<LocationTracking::LocalPoint> Autoplayer::ownPosition() const {
  if (phone_) return LocationTracking::toLocalFrame(phone_->latitude, phone_->longitude);
  // A phone it does not walk (a replay's, a real one) still says where the player
  // stands, ahead of the own marker, which follows the server's echo of the reports.
  if (LocationTracking::startingLocationSent) {
    const std::shared_ptr<LocationService>& location = DeviceServices::current().location;
    const LocationSample sample = location->lastData();
    if (location->status() == LocationServiceStatus::Running && (sample.latitude != 0 || sample.longitude != 0)) {
      return LocationTracking::toLocalFrame(sample.latitude, sample.longitude);
    }
  }
  std::shared_ptr<PlayerInstance> self = ClientLogic::getLocalPlayerReference();
  if (!self || !self->attachedObject) return std::nullopt;
  const glm::vec3 at = self->attachedObject->transform().position();
  return LocationTracking::LocalPoint{at.x, at.z};
}

std::optional<double> Autoplayer::distanceTo(const MonsterInstance& monster) const {
  std::optional<LocationTracking::LocalPoint> here = ownPosition();
  if (!here) return std::nullopt;
  return distanceBetween(*here, shownAt(monster));
}

void Autoplayer::walk() {
  // After a stall of 2 s only 0.25 s counts, 0.75 m at a jog; a clock that went back gives 0.
  const double dt = std::clamp(now_ - lastWalk_, 0.0, kLongestStep);
  // Updated before the early returns, so that time spent unable to walk is not made up in one
  // step.
  lastWalk_ = now_;
  // The local frame exists from the first position report on.
  if (!simulated_ || !LocationTracking::startingLocationSent) return;
  if (!phone_) {
    // The service is read only for the start; from then on phone_ leads and the service is told.
    const LocationSample sample = simulated_->lastData();
    phone_ = GeoPoint{sample.latitude, sample.longitude, sample.altitude};
  }
  std::shared_ptr<PlayerInstance> self = ClientLogic::getLocalPlayerReference();
  std::shared_ptr<MonsterInstance> goal = liveTarget();
  const bool search = !goal && now_ - noTargetSince_ >= kSearchAfterSeconds;
  // phone_ is set by now, so this optional holds a value.
  const LocationTracking::LocalPoint here = *ownPosition();
  if (search) {
    double nearest = std::numeric_limits<double>::infinity();
    for (const auto& monster : ClientLogic::ClientMonstersList) {
      if (!alive(*monster)) continue;
      const double d = distanceBetween(here, shownAt(*monster));
      if (d < nearest) {
        nearest = d;
        goal = monster;
      }
    }
  }
  if (!goal || !self || !alive(*self)) {
    walking_ = false;
    return;
  }
  // A reach of 12 gives a stop at 8.4 m.
  const double stopAt = search ? kSearchStop : wantedReach() * kReachShare;
  const glm::vec3 there = shownAt(*goal);
  const double dx = there.x - here.x;
  const double dz = there.z - here.z;
  const double distance = std::hypot(dx, dz);
  // Stopping at 8.4 m, a walking phone halts there, while a standing one sets off only beyond 10.4
  // m. Past this test distance is greater than zero, as the division below needs.
  if (distance <= stopAt || (!walking_ && distance <= stopAt + kSetOffMargin)) {
    if (walking_) notice("in reach of " + goal->name + ", " + metres(distance));
    walking_ = false;
    return;
  }
  // Said on setting off and on a change between search and target, not in each frame.
  if (!walking_ || search != searching_) {
    notice((search ? "no monster to tap on the screen; walking towards " : "walking to ") + goal->name + ", " +
           metres(distance));
  }
  walking_ = true;
  searching_ = search;
  const double pace = distance - stopAt > kWalkWithin ? kJoggingPace : kWalkingPace;
  // The last step is cut short so that the phone ends on the stopping distance and not past it.
  const double step = std::min(pace * dt, distance - stopAt);
  const LocationTracking::Geographic to =
      LocationTracking::toGeographic(here.x + dx / distance * step, here.z + dz / distance * step);
  phone_->latitude = to.latitude;
  phone_->longitude = to.longitude;
  simulated_->setPosition(*phone_);
}

}  // namespace meridian::app
