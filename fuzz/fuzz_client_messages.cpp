// Every message handler of ClientLogic, fed arbitrary text after its keyword in the
// game scene, through the frame loop as the network delivers them. The input is one
// or more messages separated by 0xFF (a byte no decoded text holds); a message's
// first byte picks the keyword of the dispatch table, or, past its end, none, so the
// rest stands as the whole text. A frame loop catches a handler's error and goes on,
// as in the game; anything else that escapes, or a sanitizer report, is a finding.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "encounter_scene.h"
#include "net/client_socket_thread.h"
#include "platform/engine/engine.h"
#include "wire/text.h"

namespace {

using namespace meridian;
using Worker = NetworkInterface::ClientSocketThread;

constexpr std::uint8_t kSeparator = 0xFF;
// Frames after the queue is empty, so that markers, smoothers and the periodic
// report see what the messages left; a little more than a second of the game.
constexpr int kAfterFrames = 18;

std::string messageText(std::string_view piece, const std::vector<std::string_view>& keywords) {
  if (piece.empty()) return {};
  const std::size_t pick = static_cast<std::uint8_t>(piece.front()) % (keywords.size() + 1);
  std::string_view rest = piece.substr(1);
  if (pick == keywords.size()) return std::string(rest);
  std::string text(keywords[pick]);
  if (!rest.empty()) text.append(" ").append(rest);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::EncounterScene scene;
  static const std::vector<std::string_view> keywords = ClientLogic::messageKeywords();
  scene.run([&](ClientLogic&) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::size_t count = 0;
    for (std::string_view piece : text::split(input, static_cast<char>(kSeparator))) {
      std::string bytes = messageText(piece, keywords);
      if (bytes.empty()) continue;  // a frame of no text is never delivered
      // As the worker delivers a frame: its text UTF-8, invalid bytes replaced, and a
      // terrain chunk's bytes beside it.
      Worker::ReceiveReQueue(Worker::messageOf(std::move(bytes)));
      ++count;
    }
    // The budget grows by one message a frame; a handler's error ends a frame early.
    for (std::size_t frame = 0; frame < 4 * count + 8 && Worker::ReceiveDeQueuePossible(); ++frame) {
      Engine::step(fuzz::EncounterScene::kFrame);
    }
    for (int frame = 0; frame < kAfterFrames; ++frame) Engine::step(fuzz::EncounterScene::kFrame);
    // However a terrain chunk's handling ended, its packet is let go.
    if (NetworkInterface::TerrainPacketInUse && !Worker::ReceiveDeQueuePossible()) {
      std::fprintf(stderr, "client messages: a terrain packet is still marked in use\n");
      std::abort();
    }
  });
  return 0;
}
