#include "status_line.h"

#include <algorithm>

#include "core/client_logic.h"
#include "core/scene_names.h"
#include "location/location_tracking.h"
#include "net/client_socket_thread.h"
#include "platform/engine/scene_manager.h"
#include "terminal_text.h"
#include "wire/text.h"
#include "world/character_instance.h"

namespace meridian::app {
namespace {

constexpr const char* kFieldSeparator = " | ";

// Points below 0 are none left (a monster's health goes below with the last blow).
std::string fraction(float value, float top) {
  return text::formatTruncated(std::max(0.0f, value)) + "/" + text::formatTruncated(top);
}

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

std::vector<std::string> StatusLine::fields() const {
  std::vector<std::string> out{sceneText(scene), connection};
  if (!location.empty()) out.push_back(location);
  if (player) {
    out.push_back("HP " + fraction(player->HP, player->MAXHP) + " MP " + fraction(player->MP, player->MAXMP) + " SP " +
                  fraction(player->SP, player->MAXSP));
    out.push_back("Lv " + text::formatInt(player->level) + " XP " + text::formatInt(player->XP) + "/" +
                  text::formatInt(player->nextLevelXP));
  }
  if (player || monsters > 0 || players > 0) {
    out.push_back(counted(monsters, "monster", "monsters") + " " + counted(players, "player", "players"));
  }
  if (target)
    out.push_back("target " + TerminalText::printable(target->name) + " HP " + fraction(target->HP, target->MAXHP));
  out.push_back("in " + text::formatRounded(messagesInPerSecond) + "/s out " +
                text::formatRounded(messagesOutPerSecond) + "/s");
  out.push_back(text::formatRounded(framesPerSecond) + " fps");
  return out;
}

std::string StatusLine::text() const {
  std::string out;
  for (const std::string& field : fields()) out += (out.empty() ? "" : kFieldSeparator) + field;
  return out;
}

std::string StatusLine::fitted(std::size_t columns) const {
  const std::vector<std::string> all = fields();
  std::string out = TerminalText::fitted(all.front(), columns);
  std::size_t used = TerminalText::columns(out);
  for (std::size_t i = 1; i < all.size(); ++i) {
    const std::string next = TerminalText::printable(kFieldSeparator + all[i]);
    const std::size_t width = TerminalText::columns(next);
    if (width > columns - used) break;
    out += next;
    used += width;
  }
  return out;
}

std::string StatusLine::terminalForm(std::size_t width) const {
  return "\r" + fitted(width > 1 ? width - 1 : 0) + "\x1b[K";
}

std::string StatusLine::plainForm() const { return "status: " + text() + "\n"; }

std::string StatusLine::sceneText(const std::string& scene) {
  if (scene.empty()) return "starting";
  if (scene == assets::kMainMenu) return "main menu";
  if (scene == assets::kCharacterSelect) return "character selection";
  if (scene == assets::kEncounter) return "in the world";
  return TerminalText::printable(scene);
}

std::size_t StatusLine::terminalWidth(std::size_t terminalColumns, const std::optional<std::string>& columnsVariable) {
  if (terminalColumns > 0) return terminalColumns;
  if (columnsVariable) {
    try {
      const std::int32_t columns = text::parseInt32(*columnsVariable);
      if (columns > 0) return static_cast<std::size_t>(columns);
    } catch (const text::ParseError&) {
      // Not a width: the default holds.
    }
  }
  return kDefaultWidth;
}

}  // namespace meridian::app
