#pragma once
// The client's facade to the network: it owns the network worker, and every
// command sent and every message received goes through it. It is declared here with
// the transport; what it does for the entry screens (the remembered login, the login
// form's actions, the status line and the entry requests) is defined in src/entry/,
// as the hub's handlers are defined in their areas.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/drawing/ui.h"
#include "platform/engine/component.h"
#include "platform/engine/object_ref.h"
#include "wire/message_forms.h"

namespace meridian {

class NetworkInterface : public Component {
 public:
  class ClientSocketThread;

  // One message of the receive queue: its text and, for a terrain chunk (a text that
  // starts with kTerrainKeyword), the decompressed bytes of its frame, whose binary
  // heights the text cannot carry (what is not UTF-8 reads as U+FFFD there). Other
  // messages carry no bytes. Made from a text alone wherever a text is queued.
  struct ReceivedMessage {
    std::string text;
    std::optional<std::vector<std::uint8_t>> packet;

    ReceivedMessage() = default;
    ReceivedMessage(std::string message) : text(std::move(message)) {}
    ReceivedMessage(const char* message) : text(message) {}
    ReceivedMessage(std::string message, std::vector<std::uint8_t> bytes)
        : text(std::move(message)), packet(std::move(bytes)) {}
    friend bool operator==(const ReceivedMessage& m, std::string_view other) { return m.text == other; }
  };
  static constexpr std::string_view kTerrainKeyword = wire::keyword::kTerrainChunkData;
  // In a terrain packet the binary height block follows this marker.
  static constexpr std::string_view kTerrainBlockMarker = wire::terrainchunk::kMarker;

  NetworkInterface();
  ~NetworkInterface() override;

  // --- class-wide state ---
  static constexpr std::int32_t bufferSize = 65536;
  static std::atomic<bool> connecting;
  static std::atomic<bool> connected;
  static std::atomic<bool> isToast;
  // Shown in the status line while connected; none once the character list arrives.
  static std::optional<std::string> connectedServer;
  static bool hasPreviousLoginData;
  static bool autoLoginAttempted;
  static NetworkInterface* singleton;
  // The bytes of the last terrain packet taken from the receive queue; written and
  // read on the main thread only.
  static std::optional<std::vector<std::uint8_t>> lastTerrainPacket;
  // Set while a chunk from lastTerrainPacket is being built.
  static std::atomic<bool> TerrainPacketInUse;
  // A word character is a letter, a decimal digit or connecting punctuation of any
  // script, written out: PCRE2's own \w would also take other numbers ("²") and miss
  // connecting punctuation beyond "_" ("‿").
  static constexpr const char* MatchEmailPattern =
      R"(^(([\p{L}\p{Nd}\p{Pc}-]+\.)+[\p{L}\p{Nd}\p{Pc}-]+|([a-zA-Z]{1}|[\p{L}\p{Nd}\p{Pc}-]{2,}))@((([0-1]?[0-9]{1,2}|25[0-5]|2[0-4][0-9])\.([0-1]?[0-9]{1,2}|25[0-5]|2[0-4][0-9])\.([0-1]?[0-9]{1,2}|25[0-5]|2[0-4][0-9])\.([0-1]?[0-9]{1,2}|25[0-5]|2[0-4][0-9])){1}|([a-zA-Z]+[\p{L}\p{Nd}\p{Pc}-]+\.)+[a-zA-Z]{2,4})$)";

  // --- instance fields ---
  std::unique_ptr<ClientSocketThread> clientSocketThread;
  std::thread socketThread;
  ComponentRef<InputField> fieldLogin;
  ComponentRef<InputField> fieldPassword;
  ComponentRef<Text> outputConnectionText;

  static NetworkInterface* getSingleton() { return singleton; }

  // --- digests: lower-case hexadecimal of the UTF-8 bytes ---
  static std::string md5(const std::string& strToEncrypt);
  static std::string sha1(const std::string& strToEncrypt);
  // What LOGIN and ACCOUNTCREATION carry instead of the password:
  // sha1(md5(md5(md5(sha1(password))))).
  static std::string passwordDigest(const std::string& password);

  // --- receive side ---
  static bool IncomingMessageAvailable();
  // The oldest waiting message, or none.
  static std::optional<ReceivedMessage> popIncomingMessage();
  // Appends a message at the end of the receive queue.
  static void pushMessageBack(ReceivedMessage Message);

  // --- commands: each appends its text to the send queue; none waits or logs it ---
  static void tryLogin(const std::string& username, const std::string& password);
  static void tryAccountCreation(const std::string& username, const std::string& password, const std::string& email);
  static void trySelectCharacterLogin(const std::string& name);
  static void tryCharacterCreation(const std::string& character);
  static void doServerTargetSelectionUpdate(const std::string& targetData);
  // Takes the report's text over: it goes to the send queue without a copy.
  static void doServerLocationUpdate(std::string locString);
  static void doPlayerAttackMessage(const std::string& msg);
  static void sendLevelRequest(std::int32_t str, std::int32_t agi, std::int32_t mnd, std::int32_t vit);
  static void PingReply();
  static void sendDebug(const std::string& msg);

  // --- the main menu's forms ---
  // The login button: sends LOGIN with the form's user name and password.
  void loginButtonAction();
  // The account form's create button: checks the form, then sends ACCOUNTCREATION.
  void accountCreationButtonAction();
  // Whether the whole text is an e-mail address by MatchEmailPattern; false for none.
  static bool IsEmail(const std::optional<std::string>& email);

  static void resetClassState();

 protected:
  void start() override;
  void update() override;
  void onDestroy() override;

 private:
  // Fills the login form from the credential store, or from the old plain file,
  // which is then moved into the store and deleted.
  void loadRememberedCredential();
  // Sets the status line when the scene has one.
  void setStatusLine(const std::string& text);
  // Ends the worker and waits for its thread.
  void stopWorker();

  // The worker's connection state as last put on the status line.
  std::string shownWorkerStatus;
};

}  // namespace meridian
