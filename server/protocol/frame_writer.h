#pragma once
// The server's frames of short texts, made in one quick pass. Most of what the
// server sends is a report of two or three hundred bytes, one frame each, and a
// general deflater spends far longer choosing Huffman codes for such a text than
// coding it. Here a short text is coded with deflate's fixed codes, matches found
// through a small hash table kept between frames, so a frame costs a few hundred
// nanoseconds; what the world sends comes out up to a quarter longer than with codes
// of its own (monsters' reports, all digits, the most). A long text (a terrain
// chunk) goes to the wire codec, whose own codes pay off there.
// The frames have the form of wire::serverFrame's (a length, then gzip of the UTF-8
// text), and every gzip reader takes them.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "wire/framing.h"

namespace meridian::server::protocol {

class FrameWriter {
 public:
  // Texts up to this long are coded here; longer ones by wire::serverFrame.
  static constexpr std::size_t kShortText = 4096;

  // `firstPosition`: where the table's positions start counting; tests start it
  // near the point where they wrap.
  explicit FrameWriter(std::uint32_t firstPosition = 1);

  // The whole frame of `text`, in a buffer of exactly its size (it waits in send
  // queues that count their buffers' sizes).
  wire::Bytes frame(std::string_view text);

 private:
  // The gzip stream of a short text into room_; returns its size.
  std::size_t deflateShort(const std::uint8_t* in, std::size_t size);

  // The last position of each hash of four bytes, counted on from frame to frame
  // (a text starts at base_), so an entry of an earlier frame is below base_ and
  // the table is never cleared but when the count would wrap.
  std::vector<std::uint32_t> table_;
  std::uint32_t base_;
  std::vector<std::uint8_t> room_;
};

// The frame of `text` by this thread's writer.
wire::Bytes serverFrame(std::string_view text);

}  // namespace meridian::server::protocol
