#include "net/network_interface.h"

#include <exception>

#include "net/client_socket_thread.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"

namespace meridian {

std::atomic<bool> NetworkInterface::connecting{false};
std::atomic<bool> NetworkInterface::connected{false};
std::atomic<bool> NetworkInterface::isToast{false};
std::optional<std::string> NetworkInterface::connectedServer{""};
bool NetworkInterface::hasPreviousLoginData = false;
bool NetworkInterface::autoLoginAttempted = false;
NetworkInterface* NetworkInterface::singleton = nullptr;
std::optional<std::vector<std::uint8_t>> NetworkInterface::lastTerrainPacket;
std::atomic<bool> NetworkInterface::TerrainPacketInUse{false};

namespace {
[[maybe_unused]] const bool networkInterfaceResetRegistered =
    Engine::addResetHook([] { NetworkInterface::resetClassState(); });
}

NetworkInterface::NetworkInterface() = default;

// The engine runs onDestroy first; this covers a facade freed without it, so that
// the worker never outlives the facade.
NetworkInterface::~NetworkInterface() {
  if (socketThread.joinable()) stopWorker();
  if (singleton == this) singleton = nullptr;
}

void NetworkInterface::start() {
  gameObject().markSurvivesSceneChange();
  singleton = this;
  clientSocketThread = std::make_unique<ClientSocketThread>();
  try {
    loadRememberedCredential();
  } catch (const std::exception&) {
    // Nothing remembered can be read: the form stays as it is and the network starts anyway.
  }
  socketThread = std::thread([worker = clientSocketThread.get()] { worker->ClientThread(); });
}

void NetworkInterface::onDestroy() {
  Log::info("Closing Socket");
  stopWorker();
  if (singleton == this) singleton = nullptr;
}

void NetworkInterface::stopWorker() {
  if (clientSocketThread) clientSocketThread->ForceClose();
  if (socketThread.joinable()) socketThread.join();
}

void NetworkInterface::setStatusLine(const std::string& text) {
  if (outputConnectionText) outputConnectionText->text = text;
}

void NetworkInterface::resetClassState() {
  connecting = false;
  connected = false;
  isToast = false;
  connectedServer = "";
  hasPreviousLoginData = false;
  autoLoginAttempted = false;
  singleton = nullptr;
  lastTerrainPacket.reset();
  TerrainPacketInUse = false;
}

bool NetworkInterface::IncomingMessageAvailable() { return ClientSocketThread::ReceiveDeQueuePossible(); }

std::optional<NetworkInterface::ReceivedMessage> NetworkInterface::popIncomingMessage() {
  return ClientSocketThread::ReceiveDeQueue();
}

void NetworkInterface::pushMessageBack(ReceivedMessage Message) {
  ClientSocketThread::ReceiveReQueue(std::move(Message));
}

}  // namespace meridian
