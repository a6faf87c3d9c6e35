#pragma once
// The server's frames of short texts, made in one quick pass. Most of what the
// server sends is a report of two or three hundred bytes, one frame each, and a
// general deflater spends far longer choosing Huffman codes for such a text than
// coding it. A short text goes to the wire's quick deflater, which codes it with
// deflate's fixed codes, matches found through a small hash table kept between
// frames, so a frame costs a few hundred nanoseconds; what the world sends comes out
// up to a quarter longer than with codes of its own (monsters' reports, all digits,
// the most). A long text (a terrain chunk) goes to the wire codec, whose own codes
// pay off there.
// The frames have the form of wire::serverFrame's (a length, then gzip of the UTF-8
// text), and every gzip reader takes them.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "wire/framing.h"
#include "wire/quick_deflate.h"

namespace meridian::server::protocol {

class FrameWriter {
 public:
  // Texts up to this long are coded by the quick deflater; longer ones by
  // wire::serverFrame.
  static constexpr std::size_t kShortText = 4096;

  // `firstPosition`: where the table's positions start counting; tests start it
  // near the point where they wrap.
  explicit FrameWriter(std::uint32_t firstPosition = 1) : deflater_(firstPosition) {}

  // The whole frame of `text`, in a buffer of exactly its size (it waits in send
  // queues that count their buffers' sizes).
  wire::Bytes frame(std::string_view text);

 private:
  wire::QuickDeflater deflater_;
};

// The frame of `text` by this thread's writer.
wire::Bytes serverFrame(std::string_view text);

}  // namespace meridian::server::protocol
