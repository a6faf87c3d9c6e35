// The attack command of the ability buttons. The server decides everything about
// the attack; the client checks nothing and sends one command per press.

#include "core/client_logic.h"
#include "net/network_interface.h"
#include "wire/message_forms.h"
#include "wire/text.h"
#include "world/character_instance.h"

namespace meridian {

void ClientLogic::handleAbilityButtonPress(std::int32_t i) {
  if (i < 0 || i > 3) return;
  const CharacterInstance* target = currentTarget.get();
  // Every value is followed by one blank, the last one included.
  std::string command = std::string(wire::keyword::kPlayerDoAttack) + " ";
  for (const std::string& value :
       {target ? text::formatInt(target->UID) : std::string("-1"), text::formatBool(i == 0), text::formatInt(i),
        text::formatBool(target && target->isPlayer), text::formatBool(target && target->isMonster)}) {
    command += value;
    command += ' ';
  }
  NetworkInterface::doPlayerAttackMessage(command);
}

}  // namespace meridian
