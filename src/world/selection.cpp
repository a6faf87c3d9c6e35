// Selection and targeting: a tapped marker becomes the current selection and its
// character the current target; the target marker hangs above the selection and a
// selected player gets a floating text with its name and health.

#include "core/client_logic.h"
#include "platform/drawing/camera.h"
#include "platform/drawing/renderer.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/resources.h"
#include "wire/text.h"
#include "world/character_instance.h"
#include "world/monster_movement_interpolation.h"
#include "world/player_movement_interpolation.h"

namespace meridian {
namespace {

constexpr const char* kTargetIconName = "TargetIcon";
// In the parent's local frame, so the marker sits 2 above the origin of whatever it hangs under.
const glm::vec3 kAboveSelection{0.0f, 2.0f, 0.0f};

ObjectRef makeHoverText(const ObjectRef& over, const std::string& text) {
  ObjectRef hover = Resources::instantiateRequired("Prefabs/HoverOverTextPrefab");
  hover->transform().setParent(&over->transform());
  hover->transform().setPosition(over->transform().position());
  TextMesh* label = hover->getComponentInChildren<TextMesh>();
  if (!label) throw MissingObjectError("the hover text has no text element");
  label->text = text;
  return hover;
}

// The scene's target marker, shown and moved to the selection.
void showTargetIconAt(const ObjectRef& selected) {
  if (ObjectRef icon = GameObject::find(kTargetIconName)) {
    icon->setActive(true);
    icon->transform().setPosition(selected->transform().position());
    // Counts from the marker's present parent, which this function leaves as it is; hangUnder is
    // what changes it.
    icon->transform().setLocalPosition(kAboveSelection);
  }
}

void hideTargetIcon() {
  if (ObjectRef icon = GameObject::find(kTargetIconName)) icon->setActive(false);
}

// Hangs the marker under the selection.
void hangUnder(const ObjectRef& icon, const ObjectRef& selection) {
  icon->setActive(true);
  icon->transform().setParent(&selection->transform());
  icon->transform().setLocalPosition(kAboveSelection);
}

}  // namespace

// Only a change of selection does the full work; choosing the same object again just logs. A null
// selection is ignored and keeps the old one.
void ClientLogic::setCurrentObjectSelection(const ObjectRef& selected, bool isPlayer, bool isMonster) {
  if (!selected) return;
  if (selected != currentSelection) {
    // This text belongs to the previous selection. The reference is then cleared because a
    // selected monster gets no text, and updateCurrentObjectSelectionText relies on null to skip
    // the refresh.
    GameObject::destroy(currentSelectionHoverText);
    currentSelectionHoverText = nullptr;

    if (isMonster) {
      auto* smoother = selected->getComponent<MonsterMovementInterpolation>();
      if (smoother && smoother->monsterInstanceData) {
        // Target and record are one shared object, so later reports change the target's health
        // too.
        currentTarget = smoother->monsterInstanceData;
        currentTarget->isMonster = true;
        currentTarget->isPlayer = false;
        showTargetIconAt(selected);
      } else if (smoother) {
        // A smoother without a record gives no target: currentTarget stays as it was, and the
        // marker is hidden, or created if none is found.
        if (ObjectRef icon = GameObject::find(kTargetIconName)) {
          icon->setActive(false);
        } else {
          Resources::instantiate("Prefabs/TargetIcon");
        }
      } else {
        hideTargetIcon();
      }
    }

    if (isPlayer) {
      auto* smoother = selected->getComponent<PlayerMovementInterpolation>();
      if (smoother && smoother->playerInstanceData) {
        const std::shared_ptr<PlayerInstance>& player = smoother->playerInstanceData;
        currentSelectionHoverText =
            makeHoverText(selected, "Player: " + player->name + " HP: " + text::formatFloat(player->HP));
        Log::info("text spawned");
        currentTarget = player;
        currentTarget->isMonster = false;
        currentTarget->isPlayer = true;
        showTargetIconAt(selected);
      } else {
        hideTargetIcon();
      }
    }
  }
  // Assigned last, as the comparison above needs the previous selection; it also happens when no
  // record was found and currentTarget is unchanged.
  currentSelection = selected;
  Log::info("Selection Changed");
}

void ClientLogic::updateCurrentObjectSelectionText() {
  if (!currentSelection || !currentTarget || !currentSelectionHoverText) return;
  GameObject::destroy(currentSelectionHoverText);
  currentSelectionHoverText =
      makeHoverText(currentSelection, currentTarget->name + " HP: " + text::formatFloat(currentTarget->HP));
  if (Camera* camera = Camera::main()) currentSelectionHoverText->transform().lookAt(camera->transform().position());
}

void ClientLogic::updateTargetMarker() {
  // Looks the marker up by name first, then falls back on the stored reference. With neither, a
  // new marker is created and left for a later call to hang. The selection must not be null when a
  // marker exists, since hangUnder dereferences it.
  if (ObjectRef icon = GameObject::find(kTargetIconName)) {
    hangUnder(icon, currentSelection);
  } else if (TargetIcon) {
    hangUnder(TargetIcon, currentSelection);
  } else {
    TargetIcon = Resources::instantiate("Prefabs/TargetIcon");
  }
}

}  // namespace meridian
