// The terrain message with arbitrary bytes after its keyword, as the network worker
// delivers it: the text, and the packet's bytes beside it. It goes through the frame
// loop in the game scene; a chunk it builds then lives a frame. The handler must let
// go of the packet however it ends.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "encounter_scene.h"
#include "net/client_socket_thread.h"
#include "platform/engine/engine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace meridian;
  using Worker = NetworkInterface::ClientSocketThread;
  static fuzz::EncounterScene scene;
  scene.run([&](ClientLogic&) {
    std::string bytes = std::string(NetworkInterface::kTerrainKeyword) + " ";
    bytes.append(reinterpret_cast<const char*>(data), size);
    Worker::ReceiveReQueue(Worker::messageOf(std::move(bytes)));
    Engine::step(fuzz::EncounterScene::kFrame);
    Engine::step(fuzz::EncounterScene::kFrame);
    if (NetworkInterface::TerrainPacketInUse) {
      std::fprintf(stderr, "terrain chunk: the packet is still marked in use\n");
      std::abort();
    }
  });
  return 0;
}
