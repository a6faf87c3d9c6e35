#pragma once
// The client's central component: the shared record lists, and once per frame the
// scene upkeep, the dispatch of waiting server messages by keyword, and the periodic
// reports to the server. Handlers of each area are defined in that area's folder.

#include <cstdint>
#include <glm/vec3.hpp>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/color.h"
#include "platform/engine/component.h"
#include "platform/engine/object_ref.h"

namespace meridian {

class CharacterInstance;
class PlayerInstance;
class MonsterInstance;
class ItemInstance;
class InventoryInstance;
class CharacterEffect;
class ItemIndex;

class ClientLogic : public Component {
 public:
  struct ActiveQuestStage;

  // --- class-wide state ---
  static ClientLogic* clientLogicSingleton;
  static std::vector<std::shared_ptr<MonsterInstance>> ClientMonstersList;
  static std::vector<std::shared_ptr<PlayerInstance>> ClientPlayerList;
  static std::vector<std::shared_ptr<ActiveQuestStage>> ClientQuestList;
  static std::vector<std::shared_ptr<CharacterEffect>> CharacterEffectList;
  static std::vector<std::shared_ptr<ItemInstance>> ClientItemList;
  static std::vector<std::shared_ptr<InventoryInstance>> ClientInventoryList;
  // ClientItemList by UID, kept beside it by the item handlers (items/item_index.h).
  static ItemIndex itemsByUID;
  static std::int64_t localPlayerUID;
  static std::int64_t localPlayerInventoryUID;
  static double longLatToMetersMultiplier;
  static ObjectRef TargetIcon;
  static std::string usrName;
  static std::string pasWord;
  static float avgFrameDelta;
  static float avgLocalMonsters;
  // Set when the server ended the session with its goodbye ("LOGOUT"), so that the
  // application can tell a logout from a lost connection.
  static bool logoutReceived;
  // Set when the server refused the connection ("No!" and its reason: the server is
  // full, no login in time, a broken frame), which ends the session too; the reason
  // is as the server wrote it.
  static std::optional<std::string> connectionRefusal;
  // Keyword of the server's last refusal of a login or account request ("LFL",
  // "LFLBD", "ACCOUNTCREATEFAILINUSE", "ACCOUNTCREATEFAILWTF"), for an application
  // that reports it; "" until one comes.
  static std::string lastEntryRefusal;
  // How many such refusals came, so that one like the last is told apart.
  static std::uint64_t entryRefusals;
  // An effect message changed what the effect icons show; cleared by the layout pass.
  static bool effectsIndicatorUpdateRequested;

  // --- instance state ---
  std::int32_t messagesHandledLastFrame = 0;
  float avgMessagesHandledPerFrame = 0.0f;
  bool encounterSceneInitComplete = false;
  ObjectRef currentSelection;
  ObjectRef currentSelectionHoverText;
  std::shared_ptr<CharacterInstance> currentTarget;
  float currentTargetDistance = 1000.0f;
  std::int64_t lastServerUpdate = 0;
  float slowCameraPitch = 0.0f;
  float slowCameraRotation = 0.0f;
  glm::vec3 slowCameraPosition{0.0f};
  glm::vec3 slowCameraLookAt{0.0f};
  bool slowCameraPositionInitialized = false;
  bool pinCameraToPlayerLocation = true;
  std::int32_t terrainLastGeneratedID = 0;
  std::int32_t locationUpdateResetStartPositionTicker = 0;
  double debugheading = 0.0;
  double debuglatitude;
  double debuglongitude;
  double debugmovementSpeed = 0.0001;
  std::int32_t debugTrackingIndex = 0;
  // The map view of the map kit, copied from MapSingletonHandler by the first report.
  ObjectRef mapView;

  ClientLogic();
  static ClientLogic* getClientLogicSingleton() { return clientLogicSingleton; }

  // Hands one message text to the handler of its keyword; unknown keywords are
  // dropped silently. A handler's error propagates to the caller.
  void dispatch(const std::string& message);
  // The keywords dispatch knows, in the order it tries them.
  static std::vector<std::string_view> messageKeywords();

  // --- steps of the frame loop that belong to other areas ---
  // Places the target marker under the current selection.
  void updateTargetMarker();
  // Steers the map camera after the player and the compass.
  void mapCameraStep();
  // The main menu's check of the remembered login.
  void mainMenuLoginCheck();
  // About once a second in the game scene: effect icons, target and position reports.
  void ServerUpdate();

  // --- files in the per-user documents folder ---
  // The documents folder joined with filename.
  static std::string pathForDocumentsFile(const std::string& filename);
  // Replaces the file with str and one line feed, atomically.
  static void writeStringToFile(const std::string& str, const std::string& filename);
  // The whole file, or none when it does not exist.
  static std::optional<std::string> readStringFromFile(const std::string& filename);

  // --- login and account creation ---
  static void setUsrNamePasWord(const std::string& usr, const std::string& pas);
  // Keeps (usrName, pasWord) in the credential store, or forgets it for an empty name.
  static void rememberLoginCredential();
  // "LFL" and "LFLBD": the login was refused.
  void handleLoginFailed(const std::string& msg);
  void handleAccountFailUnknown(const std::string& msg);
  void handleAccountFailInUse(const std::string& msg);
  void handleAccountCreateSuccess(const std::string& msg);

  // --- character selection ---
  void handleCharacterSelectList(const std::string& incoming);
  void handleCharacterSelectScreenSkip(const std::string& incoming);
  void handleCharSelected(const std::string& incoming);
  void handleCharSelectFailed(const std::string& msg);

  // --- character records (world/) ---
  // The first record with this UID in its list, or null. Answered from an index of the
  // list by UID that follows the list's writers on its own: each hit is checked against
  // the list, a miss walks it, so the lists stay plain vectors anyone may change, as
  // long as a record's UID is set before it joins its list.
  static std::shared_ptr<PlayerInstance> getPlayerInstance(std::int64_t id);
  static std::shared_ptr<MonsterInstance> getMonsterInstance(std::int64_t id);
  // The record of the player's own character, or null until the server has described it.
  static std::shared_ptr<PlayerInstance> getLocalPlayerReference();
  // The faction colour code of the player's own character, 1 (none) without its record.
  static std::int32_t localPlayerColorInt();
  static std::vector<std::shared_ptr<MonsterInstance>>& getClientMonsterList() { return ClientMonstersList; }

  // --- player and monster messages (world/) ---
  void handlePlayerShortData(const std::string& incoming);
  void handleMonsterLongData(const std::string& incoming);
  void handleMonsterDespawnedData(const std::string& incoming);
  void handleMonsterDamageNotification(const std::string& incoming);
  // Debugging aids: a temporary line from start to end, removed after duration seconds.
  static void DrawLine(glm::vec3 start, glm::vec3 end, Color color, float duration);
  void drawMonsterDebugLines() {}

  // --- items and inventories (items/) ---
  void handleItemLongData(const std::string& incoming);
  void handleInventoryLongData(const std::string& incoming);
  // The first inventory record with this UID, or null.
  static std::shared_ptr<InventoryInstance> getPlayersInventoryInstance(std::int64_t inventoryUID);

  // --- selection and targeting (world/) ---
  void setCurrentObjectSelection(const ObjectRef& selected, bool isPlayer, bool isMonster);
  // Rebuilds the floating text over a selected player.
  void updateCurrentObjectSelectionText();

  // --- quest stages (quests/) ---
  void handleQuestDataLong(const std::string& incoming);

  // --- effects (combat/) ---
  void handlePlayerEffectData(const std::string& incoming);
  // Lays the effect icons out on the encounter screen and removes expired effects.
  static void doEffectsIndicatorUpdate();
  // The layout pass the effect messages asked for, if they did: the frame loop runs it
  // once after the frame's messages, so that a frame of them costs one pass.
  static void doRequestedEffectsIndicatorUpdate();
  // Sends PLAYERDOATTACK with ability i (0 to 3) for the current target.
  void handleAbilityButtonPress(std::int32_t i);
  // "SFX": flames on the character the server names.
  void handleSpecialEffects(const std::string& incoming);

  // --- terrain (terrain/) ---
  // "TERRAINCHUNKDATA": the header lines of the text, the heights from the same
  // packet's bytes in NetworkInterface::lastTerrainPacket.
  void handleTerrainChunkData(const std::string& msg);

  // --- location reports (location/) ---
  void doLocationServerUpdate();
  void doFakedLocationServerUpdate(double lat, double lon, double heading);

  static void resetClassState();

 protected:
  void start() override;
  void update() override;

 private:
  // Takes waiting messages within this frame's budget and dispatches them. A frame
  // builds one terrain chunk at most: a second one, and whatever came after it, waits
  // for the next frame, so that the builds are spread while every message still sees
  // the effects of those before it.
  void handleWaitingMessages();

  // A terrain chunk taken from the queue in a frame that had built one already: the
  // next frame's first message.
  struct HeldChunk {
    std::string text;
    std::vector<std::uint8_t> packet;
  };
  std::optional<HeldChunk> heldChunk_;
};

}  // namespace meridian
