// The quick deflater's client frames over arbitrary texts, several to one deflater so
// that its table of earlier frames is in play, read back by zlib (every gzip reader
// must take them), which must give exactly the text's base64, and by the server's
// reading of a client frame, which must give the text byte for byte. The input's form
// is fuzz/frame_writers.h's, and a text may be repeated (its first byte's low four
// bits: 2^k copies, under 64 KiB) to reach the long matches and the window.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "frame_writers.h"
#include "wire/framing.h"
#include "wire/quick_deflate.h"

namespace {

namespace wire = meridian::wire;

[[noreturn]] void fail(const char* what, std::size_t textSize) {
  std::fprintf(stderr, "client frame writer: %s (a text of %zu bytes)\n", what, textSize);
  std::abort();
}

void check(wire::QuickDeflater& deflater, const std::string& text) {
  const wire::Bytes frame = deflater.base64Frame(text);
  std::span<const std::uint8_t> payload;
  if (const char* wrong = fuzzing::payloadOf(frame, payload)) fail(wrong, text.size());
  const std::string base64 = wire::base64Encode(wire::asBytes(text));
  if (!fuzzing::zlibReads(payload, base64)) fail("zlib does not read the text's base64", text.size());
  if (payload.size() > base64.size() + 64) fail("a payload longer than the base64 and a header", text.size());
  std::string back;
  try {
    back = wire::clientPayloadBytes(payload);
  } catch (const wire::FrameError& e) {
    std::fprintf(stderr, "client frame writer: %s\n", e.what());
    fail("the server's reader refuses the frame", text.size());
  }
  if (back != text) fail("the server reads another text", text.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::forEachText(
      data, size, [](std::uint32_t first) { return wire::QuickDeflater(first); },
      [](wire::QuickDeflater& deflater, const std::string& raw) {
        std::string text = raw;
        const unsigned doublings = text.empty() ? 0 : static_cast<unsigned char>(text[0]) & 15u;
        for (unsigned d = 0; d < doublings && text.size() * 2 <= 65536; ++d) text += text;
        check(deflater, text);
      });
  return 0;
}
