#pragma once
// The client's facade to the network: it owns the network worker, and every
// command sent and every message received goes through it.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/component.h"
#include "platform/object_ref.h"
#include "platform/ui.h"

namespace meridian {

class NetworkInterface : public Component {
 public:
  class ClientSocketThread;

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
  static std::optional<std::vector<std::uint8_t>> lastTerrainPacket;
  static std::atomic<bool> TerrainPacketInUse;
  static constexpr const char* MatchEmailPattern =
      R"(^(([\w-]+\.)+[\w-]+|([a-zA-Z]{1}|[\w-]{2,}))@((([0-1]?[0-9]{1,2}|25[0-5]|2[0-4][0-9])\.([0-1]?[0-9]{1,2}|25[0-5]|2[0-4][0-9])\.([0-1]?[0-9]{1,2}|25[0-5]|2[0-4][0-9])\.([0-1]?[0-9]{1,2}|25[0-5]|2[0-4][0-9])){1}|([a-zA-Z]+[\w-]+\.)+[a-zA-Z]{2,4})$)";

  // --- instance fields ---
  std::unique_ptr<ClientSocketThread> clientSocketThread;
  std::thread socketThread;
  ComponentRef<InputField> fieldLogin;
  ComponentRef<InputField> fieldPassword;
  ComponentRef<Text> outputConnectionText;

  static NetworkInterface* getSingleton() { return singleton; }

  // --- receive side ---
  static bool IncomingMessageAvailable();
  // The oldest waiting text, or none.
  static std::optional<std::string> popIncomingMessage();
  // Appends a text at the end of the receive queue.
  static void pushMessageBack(std::string Message);

  // --- commands: each appends its text to the send queue ---
  static void PingReply();
  static void sendDebug(const std::string& msg);

  static void resetClassState();
};

}  // namespace meridian
