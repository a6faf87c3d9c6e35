#include "net/framing.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace meridian::wire {
namespace {

// zlib streams are reused within a thread: setting one up allocates about 256 KiB
// (deflate) or 32 KiB (inflate) and costs more than compressing a short message.
// The thread's stream is lent to one user at a time; a second one meanwhile gets a
// stream of its own.
template <bool IsDeflate>
class ZStream {
 public:
  explicit ZStream(int level = 0) {
    static thread_local Slot slot;
    if (!slot.lent) {
      if (slot.ready && slot.level == level) {
        if ((IsDeflate ? deflateReset(&slot.z) : inflateReset(&slot.z)) != Z_OK) slot.end();
      } else {
        slot.end();
      }
      if (!slot.ready) {
        init(slot.z, level);
        slot.ready = true;
        slot.level = level;
      }
      slot.lent = true;
      slot_ = &slot;
      z_ = &slot.z;
    } else {
      init(own_, level);
      z_ = &own_;
    }
  }
  ~ZStream() {
    if (slot_) {
      slot_->lent = false;
    } else {
      end(own_);
    }
  }
  ZStream(const ZStream&) = delete;
  ZStream& operator=(const ZStream&) = delete;
  z_stream* operator->() { return z_; }
  z_stream* get() { return z_; }

 private:
  struct Slot {
    z_stream z{};
    int level = 0;
    bool ready = false;
    bool lent = false;
    void end() {
      if (ready) ZStream::end(z);
      z = z_stream{};
      ready = false;
    }
    ~Slot() { end(); }
  };

  static void init(z_stream& z, int level) {
    // 15 + 16: a 32 KiB window with the gzip header and trailer.
    int rc = IsDeflate ? deflateInit2(&z, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) : inflateInit2(&z, 15 + 16);
    if (rc != Z_OK) throw FrameError(IsDeflate ? "zlib could not start deflating" : "zlib could not start inflating");
  }
  static void end(z_stream& z) { IsDeflate ? deflateEnd(&z) : inflateEnd(&z); }

  Slot* slot_ = nullptr;
  z_stream* z_ = nullptr;
  z_stream own_{};
};

using Deflater = ZStream<true>;
using Inflater = ZStream<false>;

}  // namespace

std::span<const std::uint8_t> asBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::size_t MemorySource::read(std::span<std::uint8_t> out) {
  std::size_t n = std::min(out.size(), data_.size() - position_);
  if (n > 0) std::memcpy(out.data(), data_.data() + position_, n);
  position_ += n;
  return n;
}

struct GzipWriter::State {
  explicit State(int level) : deflater(level) {}
  Deflater deflater;
};

GzipWriter::GzipWriter(int level, std::size_t expectedInput) : state_(std::make_unique<State>(level)) {
  // The bound covers the deflate data; the gzip header and trailer add 18 bytes.
  out_.resize(deflateBound(state_->deflater.get(), static_cast<uLong>(expectedInput)) + 18);
}

GzipWriter::~GzipWriter() = default;

void GzipWriter::pump(int flush) {
  z_stream& z = *state_->deflater.get();
  while (true) {
    if (z.total_out == out_.size()) out_.resize(out_.size() * 2);
    z.next_out = out_.data() + z.total_out;
    z.avail_out = static_cast<uInt>(std::min<std::size_t>(out_.size() - z.total_out, 1u << 30));
    int rc = deflate(&z, flush);
    if (rc == Z_STREAM_END) return;
    if (rc != Z_OK && rc != Z_BUF_ERROR) throw FrameError("zlib could not deflate");
    // Done when all input is taken and, for the finish, the stream has ended.
    if (flush == Z_NO_FLUSH && z.avail_in == 0 && z.avail_out > 0) return;
  }
}

void GzipWriter::write(std::span<const std::uint8_t> bytes) {
  if (finished_) throw FrameError("the gzip stream is already finished");
  z_stream& z = *state_->deflater.get();
  // zlib counts input in 32-bit units; feed larger spans in parts.
  while (!bytes.empty()) {
    std::size_t n = std::min<std::size_t>(bytes.size(), 1u << 30);
    z.next_in = const_cast<Bytef*>(bytes.data());
    z.avail_in = static_cast<uInt>(n);
    pump(Z_NO_FLUSH);
    bytes = bytes.subspan(n);
  }
}

Bytes GzipWriter::finish() {
  if (finished_) throw FrameError("the gzip stream is already finished");
  finished_ = true;
  state_->deflater->avail_in = 0;
  pump(Z_FINISH);
  out_.resize(state_->deflater->total_out);
  return std::move(out_);
}

Bytes gzip(std::span<const std::uint8_t> data, int level) {
  GzipWriter writer(level, data.size());
  writer.write(data);
  return writer.finish();
}

namespace {

// The whole content of a gzip stream into a byte container (Bytes or std::string).
template <class Out>
Out inflateAll(std::span<const std::uint8_t> payload, std::size_t maxSize) {
  if (payload.empty()) throw FrameError("the payload is empty, not a gzip stream");
  Inflater z;
  z->next_in = const_cast<Bytef*>(payload.data());
  z->avail_in = static_cast<uInt>(payload.size());
  Out out;
  std::size_t used = 0;
  // Output grows by blocks of at most kInflateBlock, starting near what short texts
  // need, up to one byte past the cap: a stream that inflates beyond it is refused
  // without ever holding more than that.
  std::size_t block = std::clamp<std::size_t>(4 * payload.size(), 1024, kInflateBlock);
  // The trailer's size field, a hint from the peer, sizes the first block of a
  // single-member stream, so that a shorter text needs one allocation. One byte
  // more: zlib may stop at a full buffer before it has read the trailer.
  if (payload.size() >= 18) {
    const std::uint8_t* t = payload.data() + payload.size() - 4;
    std::size_t claimed = std::size_t{t[0]} | std::size_t{t[1]} << 8 | std::size_t{t[2]} << 16 | std::size_t{t[3]} << 24;
    block = std::clamp<std::size_t>(claimed + 1, 1024, kInflateBlock);
  }
  while (true) {
    if (used == out.size()) {
      out.resize(std::min(out.size() + block, maxSize + 1));
      block = std::min(2 * block, kInflateBlock);
    }
    z->next_out = reinterpret_cast<Bytef*>(out.data()) + used;
    z->avail_out = static_cast<uInt>(out.size() - used);
    // Z_FINISH: all input is here, and zlib keeps no window copy for a stream that ends now.
    int rc = inflate(z.get(), Z_FINISH);
    used = out.size() - z->avail_out;
    if (used > maxSize) throw FrameError("the payload inflates beyond " + std::to_string(maxSize) + " bytes");
    if (rc == Z_STREAM_END) {
      if (z->avail_in == 0) break;
      // Another gzip member follows.
      if (inflateReset(z.get()) != Z_OK) throw FrameError("the payload is not a valid gzip stream");
      continue;
    }
    if (rc == Z_OK) continue;
    if (rc == Z_BUF_ERROR && z->avail_out == 0) continue;  // the output block was full
    if (rc == Z_BUF_ERROR) throw FrameError("the gzip stream is truncated");
    throw FrameError("the payload is not a valid gzip stream");
  }
  out.resize(used);
  return out;
}

}  // namespace

Bytes gunzip(std::span<const std::uint8_t> payload, std::size_t maxSize) { return inflateAll<Bytes>(payload, maxSize); }

std::string base64Encode(std::span<const std::uint8_t> data) {
  std::string out(4 * ((data.size() + 2) / 3), '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data.data(), static_cast<int>(data.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

Bytes base64Decode(std::string_view text) {
  if (text.size() % 4 != 0) throw FrameError("base64 text length is not a multiple of 4");
  if (text.empty()) return {};
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    bool pad = c == '=' && i + 2 >= text.size() && (i + 1 == text.size() || text[i + 1] == '=');
    if (!alnum && c != '+' && c != '/' && !pad) throw FrameError("the text is not base64");
  }
  Bytes out(text.size() / 4 * 3);
  int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) throw FrameError("the text is not base64");
  std::size_t padding = (text.back() == '=') + (text[text.size() - 2] == '=');
  out.resize(static_cast<std::size_t>(n) - padding);
  return out;
}

namespace {

// Length of the well-formed UTF-8 sequence at b[i], or 0 when it is not one; then
// `bad` is the length of its maximal valid prefix (at least 1), which one U+FFFD
// replaces.
std::size_t sequenceAt(std::span<const std::uint8_t> b, std::size_t i, std::size_t& bad) {
  const std::uint8_t c = b[i];
  std::size_t need;
  std::uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    need = 1;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 2;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 3;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    bad = 1;
    return 0;
  }
  std::size_t k = 1;
  for (; k <= need && i + k < b.size(); ++k) {
    std::uint8_t cc = b[i + k];
    std::uint8_t l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
    if (cc < l || cc > h) break;
  }
  if (k == need + 1) return k;
  bad = k;
  return 0;
}

// Index of the first byte that is not part of well-formed UTF-8, from i on.
std::size_t validUntil(std::span<const std::uint8_t> b, std::size_t i) {
  const std::size_t n = b.size();
  while (i < n) {
    if (b[i] < 0x80) {
      // Runs of ASCII are the common case: skip them eight bytes at a time.
      ++i;
      while (i + 8 <= n) {
        std::uint64_t word;
        std::memcpy(&word, b.data() + i, 8);
        if (word & 0x8080808080808080ull) break;
        i += 8;
      }
      continue;
    }
    std::size_t bad;
    std::size_t length = sequenceAt(b, i, bad);
    if (length == 0) return i;
    i += length;
  }
  return n;
}

}  // namespace

std::string decodeUtf8(std::span<const std::uint8_t> b) {
  static constexpr char kReplacement[] = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(b.size());
  std::size_t i = 0;
  while (true) {
    std::size_t end = validUntil(b, i);
    out.append(reinterpret_cast<const char*>(b.data() + i), end - i);
    if (end == b.size()) return out;
    std::size_t bad = 1;
    sequenceAt(b, end, bad);
    out += kReplacement;
    i = end + bad;
  }
}

void writeBigEndian32(std::int32_t value, std::uint8_t* out) {
  auto u = static_cast<std::uint32_t>(value);
  out[0] = static_cast<std::uint8_t>(u >> 24);
  out[1] = static_cast<std::uint8_t>(u >> 16);
  out[2] = static_cast<std::uint8_t>(u >> 8);
  out[3] = static_cast<std::uint8_t>(u);
}

std::int32_t readBigEndian32(const std::uint8_t* in) {
  std::uint32_t u = (std::uint32_t{in[0]} << 24) | (std::uint32_t{in[1]} << 16) | (std::uint32_t{in[2]} << 8) | in[3];
  return static_cast<std::int32_t>(u);
}

Bytes frame(std::span<const std::uint8_t> payload) {
  Bytes out(kPrefixSize + payload.size());
  writeBigEndian32(static_cast<std::int32_t>(payload.size()), out.data());
  if (!payload.empty()) std::memcpy(out.data() + kPrefixSize, payload.data(), payload.size());
  return out;
}

Bytes clientFrame(std::string_view text) { return frame(gzip(asBytes(base64Encode(asBytes(text))))); }

Bytes serverFrame(std::string_view text) { return frame(gzip(asBytes(text))); }

std::string clientPayloadText(std::span<const std::uint8_t> payload, std::size_t maxSize) {
  Bytes b64 = gunzip(payload, maxSize);
  Bytes utf8 = base64Decode({reinterpret_cast<const char*>(b64.data()), b64.size()});
  return decodeUtf8(utf8);
}

std::string serverPayloadText(std::span<const std::uint8_t> payload, std::size_t maxSize) {
  // Inflated straight into the text, which well-formed UTF-8 leaves as it is.
  std::string text = inflateAll<std::string>(payload, maxSize);
  if (validUntil(asBytes(text), 0) == text.size()) return text;
  return decodeUtf8(asBytes(text));
}

void FrameAssembler::append(std::span<const std::uint8_t> bytes) {
  // Drop what has been consumed before growing, so the buffer stays one frame big.
  if (offset_ > 0 && offset_ >= buffer_.size() / 2) {
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(offset_));
    offset_ = 0;
  }
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

std::optional<Bytes> FrameAssembler::next() {
  if (buffered() < kPrefixSize) return std::nullopt;
  std::int32_t length = readBigEndian32(buffer_.data() + offset_);
  if (length < 0) throw FrameError("negative frame length " + std::to_string(length));
  if (static_cast<std::size_t>(length) > max_) {
    throw FrameError("frame length " + std::to_string(length) + " is above the cap of " + std::to_string(max_));
  }
  std::size_t total = kPrefixSize + static_cast<std::size_t>(length);
  if (buffered() < total) return std::nullopt;
  auto begin = buffer_.begin() + static_cast<std::ptrdiff_t>(offset_ + kPrefixSize);
  Bytes payload(begin, begin + length);
  offset_ += total;
  if (offset_ == buffer_.size()) {
    buffer_.clear();
    offset_ = 0;
  }
  return payload;
}

}  // namespace meridian::wire
