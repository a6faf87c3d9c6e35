// The server's own deflate writer over arbitrary texts, several to one writer so
// that its table of earlier frames is in play, read back as the client reads a server
// frame: the length prefix, then the payload's inflated bytes, which must be the text
// byte for byte (UTF-8 or not: the client's reader keeps the bytes). zlib must read
// the same from the payload, as every gzip reader must. The input's form is
// fuzz/frame_writers.h's.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "frame_writers.h"
#include "server/protocol/frame_writer.h"
#include "wire/framing.h"

namespace {

namespace wire = meridian::wire;

[[noreturn]] void fail(const char* what, std::size_t textSize) {
  std::fprintf(stderr, "frame writer: %s (a text of %zu bytes)\n", what, textSize);
  std::abort();
}

void check(meridian::server::protocol::FrameWriter& writer, const std::string& text) {
  const wire::Bytes frame = writer.frame(text);
  std::span<const std::uint8_t> payload;
  if (const char* wrong = fuzzing::payloadOf(frame, payload)) fail(wrong, text.size());
  std::string back;
  try {
    back = wire::serverPayloadBytes(payload);
  } catch (const wire::FrameError& e) {
    std::fprintf(stderr, "frame writer: %s\n", e.what());
    fail("the client's reader refuses the frame", text.size());
  }
  if (back != text) fail("the client reads another text", text.size());
  if (!fuzzing::zlibReads(payload, text)) fail("zlib does not read the text", text.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::forEachText(
      data, size, [](std::uint32_t first) { return meridian::server::protocol::FrameWriter(first); },
      [](meridian::server::protocol::FrameWriter& writer, const std::string& text) { check(writer, text); });
  return 0;
}
