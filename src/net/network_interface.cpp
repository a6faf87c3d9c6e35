#include "net/network_interface.h"

#include "net/client_socket_thread.h"
#include "platform/engine.h"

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
[[maybe_unused]] const bool registered = Engine::addResetHook([] { NetworkInterface::resetClassState(); });
}

NetworkInterface::NetworkInterface() = default;
NetworkInterface::~NetworkInterface() = default;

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

std::optional<std::string> NetworkInterface::popIncomingMessage() { return ClientSocketThread::ReceiveDeQueue(); }

void NetworkInterface::pushMessageBack(std::string Message) { ClientSocketThread::ReceiveReQueue(std::move(Message)); }

}  // namespace meridian
