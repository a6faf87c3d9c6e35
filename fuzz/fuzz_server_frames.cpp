// The development server's reading of a client's frames over chunks whose edges the
// fuzzer picks, as a session reads them: the pre-login cap on a frame and on what it
// inflates to until a LOGIN is read (standing in for the game admitting the session),
// the logged-in cap after it, payloads decoded as the session's inline and background
// paths both do, and each text then parsed as the game parses it. A bad frame ends
// the session: the run stops there.

#include <string>

#include "chunks.h"
#include "server/protocol/commands.h"
#include "server/server_settings.h"
#include "wire/framing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace wire = meridian::wire;
  namespace protocol = meridian::server::protocol;
  static const meridian::server::ServerSettings settings;
  wire::FrameAssembler assembler(settings.maxFrameLengthBeforeLogin);
  std::size_t inflateCap = settings.maxFrameLengthBeforeLogin;
  try {
    for (const meridian::fuzz::Chunk& chunk : meridian::fuzz::readChunks(data, size)) {
      assembler.append(chunk);
      while (auto payload = assembler.nextView()) {
        if (payload->empty()) continue;
        const std::string text = wire::clientPayloadBytes(*payload, inflateCap);
        if (!wire::isValidUtf8(wire::asBytes(text))) continue;  // refused by the game as sent
        try {
          if (std::holds_alternative<protocol::Login>(protocol::parseCommand(text))) {
            assembler.setMaxFrameLength(settings.maxFrameLength);
            inflateCap = settings.maxFrameLength;
          }
        } catch (const protocol::CommandError&) {
        }
      }
    }
  } catch (const wire::FrameError&) {
  }
  return 0;
}
