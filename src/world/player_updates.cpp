// PLAYERSHORT: the players around the client, the player's own character included.

#include "core/client_logic.h"
#include "core/record_bounds.h"
#include "location/location_tracking.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/resources.h"
#include "wire/message_forms.h"
#include "wire/text.h"
#include "world/character_instance.h"
#include "world/player_movement_interpolation.h"

namespace meridian {
namespace {

// Writes only the two horizontal coordinates; y is the height and is left out.
void logPosition(glm::vec3 p) { Log::errorTrace(text::formatFloat(p.x) + " " + text::formatFloat(p.z)); }

}  // namespace

void ClientLogic::handlePlayerShortData(const std::string& incoming) {
  using text::line;
  namespace field = wire::playershort;
  // Told of each second: its lines are read in place.
  static std::vector<std::string_view> f;
  text::splitLines(incoming, f);

  // The position is read first, so a message with a bad position changes nothing.
  LocationTracking::LocalPoint local = LocationTracking::toLocalFrame(text::parseDouble(line(f, field::latitude)),
                                                                      text::parseDouble(line(f, field::longitude)));
  glm::vec3 p = local.at(static_cast<float>(text::parseDouble(line(f, field::height))));
  logPosition(p);
  const glm::vec3 v(0.0f);

  std::shared_ptr<PlayerInstance> r = getPlayerInstance(text::parseInt64(line(f, field::UID)));
  const bool known = r != nullptr;
  if (known) {
    p.y = r->position.y;
    r->lastReport = records::reportStamp();
    r->name = line(f, field::name);
  } else {
    r = std::make_shared<PlayerInstance>();
    r->UID = text::parseInt64(line(f, field::UID));
    r->name = line(f, field::name);
    r->lastReport = records::reportStamp();
    ClientPlayerList.push_back(r);
    // The player's own character and the target stay whatever else goes.
    records::keepWithin(
        ClientPlayerList, records::kMostPlayers, records::Kind::Players,
        [&](const PlayerInstance& held) { return held.UID == localPlayerUID || &held == currentTarget.get(); },
        [](const std::shared_ptr<PlayerInstance>& gone) { GameObject::destroy(gone->attachedObject); });
  }

  // Stored in this order, so a field that fails leaves the ones before it stored.
  r->CurrentTargetUID = text::parseInt64(line(f, field::CurrentTargetUID));
  r->currentTargetPlayer = text::parseBool(line(f, field::currentTargetPlayer));
  r->currentTargetMonster = text::parseBool(line(f, field::currentTargetMonster));
  r->latitude = text::parseDouble(line(f, field::latitude));
  r->longitude = text::parseDouble(line(f, field::longitude));
  r->HP = text::parseFloat(line(f, field::HP));
  r->MP = text::parseFloat(line(f, field::MP));
  r->SP = text::parseFloat(line(f, field::SP));
  r->MAXHP = text::parseFloat(line(f, field::MAXHP));
  r->MAXMP = text::parseFloat(line(f, field::MAXMP));
  r->MAXSP = text::parseFloat(line(f, field::MAXSP));
  r->heading = text::parseFloat(line(f, field::heading));
  r->level = text::parseInt32(line(f, field::level));
  r->XP = text::parseInt32(line(f, field::XP));
  r->nextLevelXP = text::parseInt32(line(f, field::nextLevelXP));
  r->strength = text::parseInt32(line(f, field::strength));
  r->agility = text::parseInt32(line(f, field::agility));
  r->mind = text::parseInt32(line(f, field::mind));
  r->vitality = text::parseInt32(line(f, field::vitality));
  currentTargetDistance = text::parseFloat(line(f, field::currentTargetDistance));
  r->colorInt = text::parseInt32(line(f, field::colorInt));
  r->position = p;
  r->velocity = v;

  if (!r->attachedObject) {
    r->attachedObject = Resources::instantiateRequired("Prefabs/PlayerIcon");
    // A known player should have kept its marker.
    if (known) Log::info("mx was null and created, bug?");
  }
  const ObjectRef& object = r->attachedObject;
  if (auto* smoother = object->getComponent<PlayerMovementInterpolation>()) {
    smoother->playerInstanceData = r;
    smoother->playerObject = object;
    smoother->latestPosition = p;
    logPosition(p);
    smoother->velocity = v;
  }
  if (known) {
    object->setName(r->name);
  } else {
    object->transform().setPosition(p);
  }
}

}  // namespace meridian
