#include "core/client_logic.h"

#include <exception>

#include "core/scene_names.h"
#include "items/item_index.h"
#include "location/location_tracking.h"
#include "net/network_interface.h"
#include "platform/engine/application.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/time.h"
#include "settings/settings.h"
#include "wire/message_forms.h"
#include "wire/text.h"

namespace meridian {

ClientLogic* ClientLogic::clientLogicSingleton = nullptr;
std::vector<std::shared_ptr<MonsterInstance>> ClientLogic::ClientMonstersList;
std::vector<std::shared_ptr<PlayerInstance>> ClientLogic::ClientPlayerList;
std::vector<std::shared_ptr<ClientLogic::ActiveQuestStage>> ClientLogic::ClientQuestList;
std::vector<std::shared_ptr<CharacterEffect>> ClientLogic::CharacterEffectList;
std::vector<std::shared_ptr<ItemInstance>> ClientLogic::ClientItemList;
std::vector<std::shared_ptr<InventoryInstance>> ClientLogic::ClientInventoryList;
ItemIndex ClientLogic::itemsByUID;
bool ClientLogic::effectsIndicatorUpdateRequested = false;
std::int64_t ClientLogic::localPlayerUID = -1;
std::int64_t ClientLogic::localPlayerInventoryUID = -1;
double ClientLogic::longLatToMetersMultiplier = 110000.0;
ObjectRef ClientLogic::TargetIcon;
std::string ClientLogic::usrName;
std::string ClientLogic::pasWord;
float ClientLogic::avgFrameDelta = 0.0f;
float ClientLogic::avgLocalMonsters = 0.0f;
bool ClientLogic::logoutReceived = false;
std::optional<std::string> ClientLogic::connectionRefusal;
std::string ClientLogic::lastEntryRefusal;
std::uint64_t ClientLogic::entryRefusals = 0;

namespace {

// The variable exists only for its initializer, which registers the reset during static
// initialization.
[[maybe_unused]] const bool clientLogicResetRegistered = Engine::addResetHook([] { ClientLogic::resetClassState(); });

using Action = void (*)(ClientLogic&, const std::string&);

struct Route {
  std::string_view keyword;
  Action action;
};

// The flag is set before the quit is requested, so code reacting to the quit can already see a
// logout.
void quitApplication(ClientLogic&, const std::string&) {
  ClientLogic::logoutReceived = true;
  Application::quit();
}

void refuseConnection(ClientLogic&, const std::string& message) {
  ClientLogic::connectionRefusal = std::string(text::afterKeyword(message));
  Application::quit();
}

// Marks the terrain packet in use while its text is dispatched, and free again however
// that ends: a text that only begins with the terrain keyword ("TERRAINCHUNKDATAX")
// carries the bytes too, yet reaches no handler to let go of them.
struct PacketInUse {
  PacketInUse() { NetworkInterface::TerrainPacketInUse = true; }
  ~PacketInUse() { NetworkInterface::TerrainPacketInUse = false; }
  // A copy's destructor would clear the flag while the original still guards the packet.
  PacketInUse(const PacketInUse&) = delete;
  PacketInUse& operator=(const PacketInUse&) = delete;
};

// Wraps a member handler in a plain function of type Action. The handler is a template argument,
// so each route needs only a function pointer and the table can be constexpr.
template <void (ClientLogic::*handler)(const std::string&)>
void call(ClientLogic& logic, const std::string& message) {
  (logic.*handler)(message);
}

// Incoming keywords and their handlers. Keywords are compared exactly, case included.
constexpr Route kRoutes[] = {
    {wire::keyword::kCharSelectFailed, call<&ClientLogic::handleCharSelectFailed>},
    {wire::keyword::kCharacterList, call<&ClientLogic::handleCharacterSelectList>},
    {wire::keyword::kLoginFailedBd, call<&ClientLogic::handleLoginFailed>},
    {wire::keyword::kLoginFailed, call<&ClientLogic::handleLoginFailed>},
    {wire::keyword::kLoginWithCharacter,
     [](ClientLogic& logic, const std::string& message) {
       Log::info("Handling LCLWC");
       logic.handleCharacterSelectScreenSkip(message);
     }},
    {wire::keyword::kPing, [](ClientLogic&, const std::string&) { NetworkInterface::PingReply(); }},
    {wire::keyword::kCharSelected, call<&ClientLogic::handleCharSelected>},
    {wire::keyword::kLogout, quitApplication},
    {wire::keyword::kRefused, refuseConnection},
    {wire::keyword::kTerrainChunkData, call<&ClientLogic::handleTerrainChunkData>},
    {wire::keyword::kMonsterLong, call<&ClientLogic::handleMonsterLongData>},
    {wire::keyword::kMonsterDespawned, call<&ClientLogic::handleMonsterDespawnedData>},
    {wire::keyword::kPlayerShort, call<&ClientLogic::handlePlayerShortData>},
    {wire::keyword::kItemLong, call<&ClientLogic::handleItemLongData>},
    {wire::keyword::kInventoryLong, call<&ClientLogic::handleInventoryLongData>},
    {wire::keyword::kAccountCreateFailWtf, call<&ClientLogic::handleAccountFailUnknown>},
    {wire::keyword::kAccountCreateFailInUse, call<&ClientLogic::handleAccountFailInUse>},
    {wire::keyword::kAccountCreateSuccess, call<&ClientLogic::handleAccountCreateSuccess>},
    {wire::keyword::kMonsterDamageShort, call<&ClientLogic::handleMonsterDamageNotification>},
    {wire::keyword::kQuestDataLong, call<&ClientLogic::handleQuestDataLong>},
    {wire::keyword::kClientEffectUpdate, call<&ClientLogic::handlePlayerEffectData>},
    {wire::keyword::kSfx, call<&ClientLogic::handleSpecialEffects>},
};

}  // namespace

ClientLogic::ClientLogic()
    : debuglatitude(Settings::current().debugLatitude), debuglongitude(Settings::current().debugLongitude) {}

void ClientLogic::resetClassState() {
  clientLogicSingleton = nullptr;
  ClientMonstersList.clear();
  ClientPlayerList.clear();
  ClientQuestList.clear();
  CharacterEffectList.clear();
  ClientItemList.clear();
  itemsByUID.clear();
  ClientInventoryList.clear();
  localPlayerUID = -1;
  localPlayerInventoryUID = -1;
  longLatToMetersMultiplier = 110000.0;
  TargetIcon = nullptr;
  usrName.clear();
  pasWord.clear();
  avgFrameDelta = 0.0f;
  avgLocalMonsters = 0.0f;
  logoutReceived = false;
  connectionRefusal.reset();
  lastEntryRefusal.clear();
  entryRefusals = 0;
  effectsIndicatorUpdateRequested = false;
}

void ClientLogic::start() {
  Application::setTargetFrameRate(15);
  Application::setRunInBackground(false);
  gameObject().markSurvivesSceneChange();
  slowCameraPosition = glm::vec3(0.0f);
  slowCameraLookAt = glm::vec3(0.0f);
  clientLogicSingleton = this;
  ClientItemList.clear();
  itemsByUID.clear();
  ClientInventoryList.clear();
}

void ClientLogic::update() {
  try {
    if (NetworkInterface::isToast) Application::quit();

    const std::string& scene = SceneManager::activeSceneName();
    if (scene == assets::kEncounter) {
      if (!encounterSceneInitComplete) {
        encounterSceneInitComplete = true;
        Application::stopActivityIndicator();
      }
      float x = avgFrameDelta + (1.0f / static_cast<float>(Time::deltaTime())) * 0.0001f;
      avgFrameDelta = x - x * 0.0001f;
      float y = avgLocalMonsters + static_cast<float>(ClientMonstersList.size()) * 0.0001f;
      avgLocalMonsters = y - y * 0.0001f;
      if (currentSelection) updateTargetMarker();
      if (LocationTracking::locationEnabled) {
        if (LocationTracking::lastDirection) {
          mapCameraStep();
        } else {
          NetworkInterface::sendDebug("No Direction");
        }
      } else {
        NetworkInterface::sendDebug("No Location");
      }
    }
    if (scene == assets::kMainMenu) mainMenuLoginCheck();

    handleWaitingMessages();
    ServerUpdate();
  } catch (const text::ParseError& e) {
    // A failing handler ends this frame's work, the periodic update included; the
    // messages still waiting stay queued for the next frame. A parse error's text
    // carries its field escaped already.
    Log::error(e.what());
  } catch (const std::exception& e) {
    Log::error(text::forLog(e.what()));
  }
  // After the periodic update, whose layout pass would have done it.
  doRequestedEffectsIndicatorUpdate();
}

void ClientLogic::handleWaitingMessages() {
  const std::int32_t last = messagesHandledLastFrame;
  float x = avgMessagesHandledPerFrame + static_cast<float>(last) * 0.001f;
  avgMessagesHandledPerFrame = x - x * 0.001f;

  // The budget grows by one per frame while messages keep coming, up to the whole
  // part of the frame rate, so a burst is spread over frames instead of stalling one.
  std::int32_t budget = last + 1;
  double rate = 1.0 / Time::deltaTime();
  if (budget > rate) budget = static_cast<std::int32_t>(rate);
  messagesHandledLastFrame = 0;

  if (budget < 1) return;
  // A chunk's build is the longest work a message brings: one a frame.
  bool chunkTaken = false;
  std::int32_t i = 0;
  do {
    ++messagesHandledLastFrame;
    if (heldChunk_ || NetworkInterface::IncomingMessageAvailable()) {
      std::optional<NetworkInterface::ReceivedMessage> message;
      if (heldChunk_) {
        message.emplace(std::move(heldChunk_->text), std::move(heldChunk_->packet));
        heldChunk_.reset();
      } else {
        message = NetworkInterface::popIncomingMessage();
      }
      if (message && message->packet && chunkTaken) {
        heldChunk_ = HeldChunk{std::move(message->text), std::move(*message->packet)};
        return;
      }
      if (message) {
        // A terrain chunk's bytes come with its text; its handler reads them there.
        if (message->packet) {
          chunkTaken = true;
          NetworkInterface::lastTerrainPacket = std::move(message->packet);
          const PacketInUse inUse;
          dispatch(message->text);
        } else {
          dispatch(message->text);
        }
      }
    } else {
      // An empty queue doubles the count, so the loop leaves after a few polls.
      i = 2 * i;
    }
    ++i;
  } while (i < budget);
}

std::vector<std::string_view> ClientLogic::messageKeywords() {
  std::vector<std::string_view> out;
  for (const Route& route : kRoutes) out.push_back(route.keyword);
  return out;
}

void ClientLogic::dispatch(const std::string& message) {
  std::string_view key = text::keyword(message);
  // The whole keyword must match, so "LFL" never catches "LFLBD" and the table's order matters
  // only for duplicates, where the first entry wins.
  for (const Route& route : kRoutes) {
    if (route.keyword == key) {
      route.action(*this, message);
      return;
    }
  }
}

}  // namespace meridian
