// QUESTDATALONG: the quest stages the server gives the client, one record and one
// marker per stage. A later message for a stage changes only its place, times and
// progress; its titles, texts, rewards and kind stay those of the first.

#include <glm/vec3.hpp>
#include <memory>
#include <string>

#include "core/client_logic.h"
#include "core/record_bounds.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/resources.h"
#include "platform/engine/transform.h"
#include "quests/active_quest_stage.h"
#include "quests/quest_icon_behavior.h"
#include "wire/text.h"
#include "world/character_instance.h"

namespace meridian {
namespace {

using Stage = ClientLogic::ActiveQuestStage;

void takeChangeableFields(Stage& held, const Stage& fresh) {
  held.locationLat = fresh.locationLat;
  held.locationLong = fresh.locationLong;
  held.locationRadiusMeters = fresh.locationRadiusMeters;
  held.requiredLocationLat = fresh.requiredLocationLat;
  held.requiredLocationLong = fresh.requiredLocationLong;
  held.RequiredLocationRadius = fresh.RequiredLocationRadius;
  held.NPCUID = fresh.NPCUID;
  held.timeQuestStarted = fresh.timeQuestStarted;
  held.timeQuestCompleted = fresh.timeQuestCompleted;
  held.completed = fresh.completed;
  held.failed = fresh.failed;
  held.countCW = fresh.countCW;
}

// The marker at the stage's place, at the height it has.
void place(const Stage& stage) {
  Transform& t = stage.questIcon->transform();
  t.setPosition(stage.place(t.position().y));
}

// A new marker for the stage, shown, with the stage's texts, at its place. A resource
// without its behaviour is no marker: it goes again, so that the stage's next message
// tries anew.
void createMarker(const std::shared_ptr<Stage>& stage) {
  ObjectRef icon = Resources::instantiateRequired(QuestIconBehavior::kPrefab);
  auto* marker = icon->getComponent<QuestIconBehavior>();
  if (!marker) {
    GameObject::destroy(icon);
    throw MissingObjectError("the quest marker has no QuestIconBehavior");
  }
  stage->questIcon = icon;
  marker->stage = stage;
  Log::errorTrace("created");
  marker->titleText->text = stage->title;
  marker->descriptionText->text = stage->description;
  place(*stage);
}

// Where the player's own character is shown: of the records with the local UID and a
// display object, the last; the origin when there is none.
glm::vec3 localPlayerMarkerPosition() {
  glm::vec3 at{0.0f};
  for (const auto& player : ClientLogic::ClientPlayerList) {
    if (player->UID == ClientLogic::localPlayerUID && player->attachedObject) {
      at = player->attachedObject->transform().position();
    }
  }
  return at;
}

}  // namespace

void ClientLogic::handleQuestDataLong(const std::string& incoming) {
  auto fresh = std::make_shared<ActiveQuestStage>(incoming);
  const std::uint64_t stamp = records::reportStamp();

  bool known = false;
  for (const std::shared_ptr<ActiveQuestStage>& held : ClientQuestList) {
    if (held->UID != fresh->UID) continue;
    known = true;
    held->lastReport = stamp;
    takeChangeableFields(*held, *fresh);
    Log::errorTrace("Quest Updated");
    if (!held->questIcon) {
      // Its scene went, or making it failed: a new marker, shown whatever the stage's state.
      createMarker(held);
      continue;
    }
    held->questIcon->setActive(!held->completed);
    place(*held);
    const glm::vec3 marker = held->questIcon->transform().position();
    const glm::vec3 player = localPlayerMarkerPosition();
    Log::errorTrace("LOCLOC" + text::formatFloat(marker.x) + " " + text::formatFloat(marker.y) + " " +
                    text::formatFloat(player.x) + " " + text::formatFloat(player.y));
  }
  if (known) return;

  // The record is kept even when its marker cannot be made; its next message makes it.
  fresh->lastReport = stamp;
  ClientQuestList.push_back(fresh);
  records::keepWithin(
      ClientQuestList, records::kMostQuestStages, records::Kind::QuestStages,
      [](const ActiveQuestStage&) { return false; },
      [](const std::shared_ptr<ActiveQuestStage>& gone) { GameObject::destroy(gone->questIcon); });
  createMarker(fresh);
}

}  // namespace meridian
