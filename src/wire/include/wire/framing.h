#pragma once
// The frame codec of the wire: a 4-byte big-endian length, then a gzip payload.
// Client payloads hold the base64 of the UTF-8 text; server payloads the UTF-8 text.
// Shared by the client's network worker and the development server.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace meridian::wire {

using Bytes = std::vector<std::uint8_t>;

// A payload that is not what its frame claims (bad gzip or base64, too large).
class FrameError : public std::runtime_error {
 public:
  explicit FrameError(const std::string& what) : std::runtime_error(what) {}
};

constexpr std::size_t kPrefixSize = 4;
// Above this a length prefix is a broken connection rather than a frame to collect;
// the same cap bounds a payload's decompressed size.
constexpr std::size_t kDefaultMaxFrameLength = 64u * 1024u * 1024u;
// Deflate level of the frames both sides send: the fastest. Messages are short and
// mostly numbers, and harder searching saves little for much more CPU.
constexpr int kWireDeflateLevel = 1;

std::span<const std::uint8_t> asBytes(std::string_view text);

// Byte streams that can be copied one into the other in blocks.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to out.size() bytes; 0 only at the end of the stream.
  virtual std::size_t read(std::span<std::uint8_t> out) = 0;
};

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual void write(std::span<const std::uint8_t> bytes) = 0;
};

// Reads a span of memory that outlives it.
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::span<const std::uint8_t> data) : data_(data) {}
  std::size_t read(std::span<std::uint8_t> out) override;

 private:
  std::span<const std::uint8_t> data_;
  std::size_t position_ = 0;
};

// A gzip compressor fed piece by piece; finish() returns the complete stream
// (header, deflate data, CRC-32 and size trailer). The pieces are gathered and
// compressed as one buffer at the end, which is much faster than streaming for
// messages. expectedInput sizes the gathering buffer up front; more input than that
// still works. `prefix` bytes are left free (zero) in front of the stream, for a
// length that the caller writes there.
class GzipWriter final : public ByteSink {
 public:
  explicit GzipWriter(int level = -1, std::size_t expectedInput = 0, std::size_t prefix = 0);
  ~GzipWriter() override;
  GzipWriter(const GzipWriter&) = delete;
  GzipWriter& operator=(const GzipWriter&) = delete;

  void write(std::span<const std::uint8_t> bytes) override;
  // Ends the stream; the writer takes no more input afterwards.
  Bytes finish();

 private:
  int level_;
  std::size_t prefix_;
  Bytes in_;
  bool finished_ = false;
};

// The complete gzip stream (header, deflate data, CRC-32 and size trailer), after
// `prefix` zero bytes.
Bytes gzip(std::span<const std::uint8_t> data, int level = -1, std::size_t prefix = 0);
// The whole content of a gzip stream (every member, in order). Throws FrameError
// when it is not a valid gzip stream or when the content grows past maxSize; a
// stream whose trailer claims more than maxSize is refused before any memory is
// reserved for its content.
Bytes gunzip(std::span<const std::uint8_t> payload, std::size_t maxSize = kDefaultMaxFrameLength);
// The size the last member's trailer claims (modulo 2^32), or none when the payload
// is too short to be gzip. A hint from the peer: only an upper bound once checked.
std::optional<std::size_t> claimedSize(std::span<const std::uint8_t> payload);

// RFC 4648 standard alphabet with "=" padding and no line breaks.
std::string base64Encode(std::span<const std::uint8_t> data);
// Throws FrameError for anything but a well-formed padded base64 text.
Bytes base64Decode(std::string_view text);

// UTF-8 bytes as text, each maximal invalid sequence replaced by U+FFFD.
std::string decodeUtf8(std::span<const std::uint8_t> bytes);
// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or values
// above U+10FFFF).
bool isValidUtf8(std::span<const std::uint8_t> bytes);

void writeBigEndian32(std::int32_t value, std::uint8_t* out);
std::int32_t readBigEndian32(const std::uint8_t* in);

// Length prefix followed by the payload.
Bytes frame(std::span<const std::uint8_t> payload);
// A whole frame as the client sends it: gzip of the base64 of the UTF-8 text.
Bytes clientFrame(std::string_view text);
// A whole frame as the server sends it: gzip of the UTF-8 text.
Bytes serverFrame(std::string_view text, int level = kWireDeflateLevel);
// The text of a payload in each direction; throws FrameError when it does not decode.
std::string clientPayloadText(std::span<const std::uint8_t> payload, std::size_t maxSize = kDefaultMaxFrameLength);
std::string serverPayloadText(std::span<const std::uint8_t> payload, std::size_t maxSize = kDefaultMaxFrameLength);
// The bytes a client payload carries, exactly as sent (the base64 decoded, the UTF-8
// not checked), for a reader that refuses invalid UTF-8 rather than replace it.
std::string clientPayloadBytes(std::span<const std::uint8_t> payload, std::size_t maxSize = kDefaultMaxFrameLength);
// The same for a server payload: its inflated bytes, the UTF-8 not checked.
std::string serverPayloadBytes(std::span<const std::uint8_t> payload, std::size_t maxSize = kDefaultMaxFrameLength);
// The same, telling whether the bytes were seen to be all ASCII on the way (the CRC-32
// pass reads them anyway): such bytes are well-formed UTF-8 and need no check. False
// says only that they were not seen to be.
std::string serverPayloadBytes(std::span<const std::uint8_t> payload, std::size_t maxSize, bool& ascii);
// Bytes as text: well-formed UTF-8 as it is (no copy), else decodeUtf8's.
std::string utf8Text(std::string bytes);

// Reassembles frames from a byte stream delivered in arbitrary pieces. Used where
// one reader owns the stream (a server session, a test peer).
class FrameAssembler {
 public:
  explicit FrameAssembler(std::size_t maxFrameLength = kDefaultMaxFrameLength) : max_(maxFrameLength) {}
  void append(std::span<const std::uint8_t> bytes);
  // The next whole payload (possibly empty for L = 0), or nothing until more bytes
  // arrive. Throws FrameError for a negative length or one above the cap; the
  // stream cannot be read further after that.
  std::optional<Bytes> next();
  // The same without a copy: the payload stays valid until the next call of
  // append, next or nextView.
  std::optional<std::span<const std::uint8_t>> nextView();
  std::size_t buffered() const { return buffer_.size() - offset_; }
  // The memory its buffer takes: once short frames follow a large one, at most
  // kKeptRoom or four times what it buffers.
  std::size_t held() const { return buffer_.capacity(); }
  static constexpr std::size_t kKeptRoom = 64u * 1024u;
  // The cap on a frame's length from now on.
  void setMaxFrameLength(std::size_t max) { max_ = max; }

 private:
  std::size_t max_;
  Bytes buffer_;
  std::size_t offset_ = 0;
};

}  // namespace meridian::wire
