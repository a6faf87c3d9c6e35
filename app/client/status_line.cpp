#include "status_line.h"

#include "core/client_logic.h"
#include "location/location_tracking.h"
#include "net/client_socket_thread.h"
#include "platform/engine/scene_manager.h"
#include "terminal_text.h"
#include "wire/text.h"
#include "world/character_instance.h"

namespace meridian::app {
namespace {

std::string fraction(float value, float top) { return text::formatTruncated(value) + "/" + text::formatTruncated(top); }

std::string counted(std::size_t n, const char* one, const char* many) {
  return text::formatInt(static_cast<std::int64_t>(n)) + " " + (n == 1 ? one : many);
}

}  // namespace

StatusLine StatusLine::read(double messagesInPerSecond, double messagesOutPerSecond, double framesPerSecond) {
  StatusLine line;
  line.scene = SceneManager::activeSceneName();
  line.connection = NetworkInterface::ClientSocketThread::statusText();
  line.location = LocationTracking::statusText();
  if (std::shared_ptr<PlayerInstance> self = ClientLogic::getLocalPlayerReference()) {
    line.player = Points{self->HP,    self->MAXHP, self->MP, self->MAXMP,      self->SP,
                         self->MAXSP, self->level, self->XP, self->nextLevelXP};
  }
  line.monsters = ClientLogic::ClientMonstersList.size();
  for (const auto& player : ClientLogic::ClientPlayerList) {
    if (player->UID != ClientLogic::localPlayerUID) ++line.players;
  }
  if (ClientLogic* logic = ClientLogic::getClientLogicSingleton(); logic && logic->currentTarget) {
    line.target = Target{logic->currentTarget->name, logic->currentTarget->HP, logic->currentTarget->MAXHP};
  }
  line.messagesInPerSecond = messagesInPerSecond;
  line.messagesOutPerSecond = messagesOutPerSecond;
  line.framesPerSecond = framesPerSecond;
  return line;
}

std::string StatusLine::text() const {
  std::string out = scene.empty() ? "starting" : scene;
  out += " | " + connection;
  if (!location.empty()) out += " | " + location;
  if (player) {
    out += " | HP " + fraction(player->HP, player->MAXHP) + " MP " + fraction(player->MP, player->MAXMP) + " SP " +
           fraction(player->SP, player->MAXSP);
    out += " | Lv " + text::formatInt(player->level) + " XP " + text::formatInt(player->XP) + "/" +
           text::formatInt(player->nextLevelXP);
  }
  if (player || monsters > 0 || players > 0) {
    out += " | " + counted(monsters, "monster", "monsters") + " " + counted(players, "player", "players");
  }
  if (target)
    out += " | target " + TerminalText::printable(target->name) + " HP " + fraction(target->HP, target->MAXHP);
  out += " | in " + text::formatRounded(messagesInPerSecond) + "/s out " + text::formatRounded(messagesOutPerSecond) +
         "/s | " + text::formatRounded(framesPerSecond) + " fps";
  return out;
}

std::string StatusLine::terminalForm(std::size_t width) const {
  return "\r" + TerminalText::fitted(text(), width > 1 ? width - 1 : 0) + "\x1b[K";
}

std::string StatusLine::plainForm() const { return "status: " + text() + "\n"; }

}  // namespace meridian::app
