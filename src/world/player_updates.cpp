// PLAYERSHORT: the players around the client, the player's own character included.

#include "core/client_logic.h"
#include "core/record_bounds.h"
#include "wire/text.h"
#include "location/location_tracking.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/resources.h"
#include "world/character_instance.h"
#include "world/player_movement_interpolation.h"

namespace meridian {
namespace {

namespace playerField {
enum : std::size_t {
  Uid = 1, Name = 2, TargetUid = 4, TargetIsPlayer = 5, TargetIsMonster = 6, Latitude = 7, Longitude = 8,
  Height = 9, Hp = 10, MaxHp = 11, Mp = 12, MaxMp = 13, Sp = 14, MaxSp = 15, Heading = 16, Level = 17, Xp = 18,
  NextLevelXp = 19, Strength = 20, Agility = 21, Mind = 22, Vitality = 23, TargetDistance = 28, ColorInt = 29,
};
}

void logPosition(glm::vec3 p) { Log::errorTrace(text::formatFloat(p.x) + " " + text::formatFloat(p.z)); }

}  // namespace

void ClientLogic::handlePlayerShortData(const std::string& incoming) {
  using text::line;
  const std::vector<std::string> f = text::splitLines(incoming);

  // The position is read first, so a message with a bad position changes nothing.
  LocationTracking::LocalPoint local = LocationTracking::toLocalFrame(text::parseDouble(line(f, playerField::Latitude)),
                                                                      text::parseDouble(line(f, playerField::Longitude)));
  glm::vec3 p = local.at(static_cast<float>(text::parseDouble(line(f, playerField::Height))));
  logPosition(p);
  const glm::vec3 v(0.0f);

  std::shared_ptr<PlayerInstance> r = getPlayerInstance(text::parseInt64(line(f, playerField::Uid)));
  const bool known = r != nullptr;
  if (known) {
    p.y = r->position.y;
    r->lastReport = records::reportStamp();
    r->name = line(f, playerField::Name);
  } else {
    r = std::make_shared<PlayerInstance>();
    r->UID = text::parseInt64(line(f, playerField::Uid));
    r->name = line(f, playerField::Name);
    r->lastReport = records::reportStamp();
    ClientPlayerList.push_back(r);
    // The player's own character and the target stay whatever else goes.
    records::keepWithin(
        ClientPlayerList, records::kMostPlayers, records::Kind::Players,
        [&](const PlayerInstance& held) { return held.UID == localPlayerUID || &held == currentTarget.get(); },
        [](const std::shared_ptr<PlayerInstance>& gone) { GameObject::destroy(gone->attachedObject); });
  }

  // Stored in this order, so a field that fails leaves the ones before it stored.
  r->CurrentTargetUID = text::parseInt64(line(f, playerField::TargetUid));
  r->currentTargetPlayer = text::parseBool(line(f, playerField::TargetIsPlayer));
  r->currentTargetMonster = text::parseBool(line(f, playerField::TargetIsMonster));
  r->latitude = text::parseDouble(line(f, playerField::Latitude));
  r->longitude = text::parseDouble(line(f, playerField::Longitude));
  r->HP = text::parseFloat(line(f, playerField::Hp));
  r->MP = text::parseFloat(line(f, playerField::Mp));
  r->SP = text::parseFloat(line(f, playerField::Sp));
  r->MAXHP = text::parseFloat(line(f, playerField::MaxHp));
  r->MAXMP = text::parseFloat(line(f, playerField::MaxMp));
  r->MAXSP = text::parseFloat(line(f, playerField::MaxSp));
  r->heading = text::parseFloat(line(f, playerField::Heading));
  r->level = text::parseInt32(line(f, playerField::Level));
  r->XP = text::parseInt32(line(f, playerField::Xp));
  r->nextLevelXP = text::parseInt32(line(f, playerField::NextLevelXp));
  r->strength = text::parseInt32(line(f, playerField::Strength));
  r->agility = text::parseInt32(line(f, playerField::Agility));
  r->mind = text::parseInt32(line(f, playerField::Mind));
  r->vitality = text::parseInt32(line(f, playerField::Vitality));
  currentTargetDistance = text::parseFloat(line(f, playerField::TargetDistance));
  r->colorInt = text::parseInt32(line(f, playerField::ColorInt));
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
