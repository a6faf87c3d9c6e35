// "SFX": the server asks for a visual effect on a character. The one effect known is
// flames, attached to the character's display object so that they follow it; the
// effect's resource ends and removes itself.

#include "core/client_logic.h"
#include "platform/engine/game_object.h"
#include "platform/engine/resources.h"
#include "wire/message_forms.h"
#include "wire/text.h"
#include "world/character_instance.h"

namespace meridian {
namespace {

constexpr const char* kFlamePrefab = "Prefabs/FlameParticles";

void attachTo(const ObjectRef& effect, const CharacterInstance* character) {
  if (!character || !character->attachedObject) return;
  effect->transform().setParent(&character->attachedObject->transform());
  effect->transform().setLocalPosition({0.0f, 0.0f, 0.0f});
}

}  // namespace

void ClientLogic::handleSpecialEffects(const std::string& incoming) {
  namespace field = wire::sfx;
  const std::vector<std::string> lines = text::splitLines(incoming);
  // All four values are read before anything is made.
  const std::int32_t kind = text::parseInt32(text::line(lines, field::kind));
  const bool onPlayer = text::parseBool(text::line(lines, field::isPlayer));
  const bool onMonster = text::parseBool(text::line(lines, field::isMonster));
  const std::int64_t uid = text::parseInt64(text::line(lines, field::UID));

  if (kind != field::kFlames) return;
  ObjectRef effect = Resources::instantiateRequired(kFlamePrefab);
  // Unknown characters leave the flames where the resource put them.
  if (onPlayer) attachTo(effect, getPlayerInstance(uid).get());
  // Last, so a message naming both kinds puts the flames on the monster.
  if (onMonster) attachTo(effect, getMonsterInstance(uid).get());
}

}  // namespace meridian
