#pragma once
// The quick deflater of the wire's frames: one pass over a text, matches found
// through a hash table kept from frame to frame, codes chosen once rather than for
// each frame. A general deflater spends most of its time on a message choosing
// Huffman codes and searching; this one costs little more than reading the text.
//
// Two kinds of frame, both a 4-byte big-endian length, then a gzip stream (RFC 1952)
// that every gzip reader takes:
// - base64Frame, the client's: the content is the base64 of the text. Base64 has a
//   fixed alphabet whose letters carry six bits each, so one dynamic Huffman code,
//   built once from what the client sends, codes it at about six bits a letter;
//   the letters are coded straight from the text, two at a time, and the base64 is
//   never stored. A match of base64 lies three text bytes to four letters, so
//   matches are searched for whole groups and widened letter by letter at the ends.
//   A short text (under some 750 bytes) is coded without matches, in a code of the
//   letters alone, whose header is shorter; a long one (some 12 KiB and more) repays
//   a code of its own: its matches are found and counted first, then written in the
//   code of those counts.
// - textFrame, the server's short texts: the bytes themselves in deflate's fixed
//   codes, whose header costs nothing.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "wire/framing.h"

namespace meridian::wire {

class QuickDeflater {
 public:
  // `firstPosition`: where the table's positions start counting; tests start it
  // near the point where they wrap.
  explicit QuickDeflater(std::uint32_t firstPosition = 1);

  // The whole frame of gzip of the base64 of `text`, in a buffer of exactly its size
  // (frames wait in send queues that count their buffers' sizes).
  Bytes base64Frame(std::string_view text);
  // The whole frame of gzip of `text` itself, in fixed codes: for short texts, which
  // a code of their own would not repay.
  Bytes textFrame(std::string_view text);

 private:
  // The gzip stream of each kind into room_ after the prefix; returns its size.
  std::size_t deflateBase64(const std::uint8_t* text, std::size_t size);
  std::size_t deflateLongBase64(const std::uint8_t* text, std::size_t size);
  std::size_t deflateText(const std::uint8_t* text, std::size_t size);
  // The bound `payload` bytes of room after the prefix, the table ready for `count`
  // more positions.
  std::uint8_t* prepare(std::size_t payload, std::size_t count);
  Bytes take(std::size_t payload);

  // The last position of each hash, counted on from frame to frame (a frame's start
  // at base_), so an earlier frame's entry lies below base_ and the table is cleared
  // only when the count would wrap.
  std::vector<std::uint32_t> table_;
  std::uint32_t base_;
  Bytes room_;
};

// The base64 of `data` (standard alphabet, "=" padding) into out, base64Size(n) chars.
std::size_t base64Size(std::size_t bytes);
void encodeBase64(std::span<const std::uint8_t> data, char* out);

}  // namespace meridian::wire
