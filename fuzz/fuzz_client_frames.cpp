// The network worker's frame reader over chunks whose edges the fuzzer picks. No
// socket: the chunks go straight into the chunk queue and the stream counts as ended,
// so the reader stops when they run out instead of waiting for more. Wherever the
// edges fall, the messages must be those of the same bytes read as one stream.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "chunks.h"
#include "net/client_socket_thread.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "settings/settings.h"
#include "wire/framing.h"

namespace {

using meridian::Engine;
using meridian::Settings;
using Worker = meridian::NetworkInterface::ClientSocketThread;
using Message = Worker::ReceivedMessage;
namespace wire = meridian::wire;

// Far below the real 64 MiB, so that a run stays quick; the cap's code is the same.
constexpr std::size_t kCap = 1u << 20;

// The messages of the stream read in one piece, up to its first unusable length.
std::vector<Message> oneStream(const wire::Bytes& stream) {
  std::vector<Message> out;
  wire::FrameAssembler assembler(kCap);
  assembler.append(stream);
  try {
    while (auto payload = assembler.nextView()) {
      if (payload->empty()) continue;
      try {
        out.push_back(Worker::UnzipMessage(*payload));
      } catch (const wire::FrameError&) {
        // dropped by the worker too
      }
    }
  } catch (const wire::FrameError&) {
  }
  return out;
}

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "client frames: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Engine::reset();
  meridian::Log::setConsoleEnabled(false);
  Settings::current().maxFrameLength = kCap;
  const std::vector<meridian::fuzz::Chunk> chunks = meridian::fuzz::readChunks(data, size);

  Worker::incomingByteArrayStream = std::make_unique<meridian::ConcurrentQueue<wire::Bytes>>();
  for (const auto& chunk : chunks) Worker::incomingByteArrayStream->Enqueue(chunk);
  Worker::streamEnded = true;
  Worker worker;
  while (!Worker::shutDown && Worker::incomingByteArrayStream->Count() > 0) worker.DeliverFrame();

  std::vector<Message> received;
  while (auto message = Worker::ReceiveDeQueue()) received.push_back(std::move(*message));
  if (Worker::waitingTextBytes != 0) fail("the waiting bytes do not return to 0 once the queue is empty");

  const std::vector<Message> expected = oneStream(meridian::fuzz::joinChunks(chunks));
  if (received.size() != expected.size()) fail("another number of messages than the stream holds");
  for (std::size_t i = 0; i < received.size(); ++i) {
    if (received[i].text != expected[i].text || received[i].packet != expected[i].packet) {
      fail("a message differs from the stream's");
    }
    if (!wire::isValidUtf8(wire::asBytes(received[i].text))) fail("a text that is not UTF-8");
  }
  return 0;
}
