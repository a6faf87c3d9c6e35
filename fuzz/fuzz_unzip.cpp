// Unzip of arbitrary payloads, held to zlib's reading of the same bytes: a stream of
// gzip members that zlib inflates within the cap must give its content (as UTF-8
// text), and one that zlib refuses, or that grows past the cap, must be refused. The
// one leeway: zlib checks a header's optional CRC, which a reader may skip (RFC 1952),
// and libdeflate does.

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "net/client_socket_thread.h"
#include "settings/settings.h"
#include "wire/framing.h"

namespace {

using Worker = meridian::NetworkInterface::ClientSocketThread;
namespace wire = meridian::wire;

constexpr std::size_t kCap = 1u << 20;

struct Reference {
  std::optional<std::string> content;  // none: refused
  bool headerCrcOnly = false;          // refused only for a header CRC
};

// Every member in turn, or none when one is broken or the whole grows past the cap.
Reference zlibGunzip(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return {};
  z_stream z{};
  if (inflateInit2(&z, 15 + 16) != Z_OK) std::abort();
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(size);
  std::string out;
  char block[16384];
  Reference result;
  while (true) {
    z.next_out = reinterpret_cast<Bytef*>(block);
    z.avail_out = sizeof block;
    int rc = inflate(&z, Z_NO_FLUSH);
    out.append(block, sizeof block - z.avail_out);
    if (out.size() > kCap) break;
    if (rc == Z_STREAM_END) {
      if (z.avail_in == 0) {
        result.content = std::move(out);
        break;
      }
      inflateReset(&z);
      continue;
    }
    if (rc != Z_OK) {
      result.headerCrcOnly = z.msg && std::string_view(z.msg) == "header crc mismatch";
      break;
    }
    if (z.avail_in == 0 && z.avail_out != 0) break;  // truncated
  }
  inflateEnd(&z);
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  meridian::Settings::current().maxFrameLength = kCap;
  std::optional<std::string> text;
  try {
    text = Worker::Unzip({data, size});
  } catch (const wire::FrameError&) {
  }
  const Reference ref = zlibGunzip(data, size);
  const std::optional<std::string>& reference = ref.content;
  if (ref.headerCrcOnly) return 0;
  if (text.has_value() != reference.has_value()) {
    std::fprintf(stderr, "unzip: %s where zlib %s\n", text ? "inflated" : "refused",
                 reference ? "inflates" : "refuses");
    std::abort();
  }
  if (text && *text != wire::utf8Text(*reference)) {
    std::fprintf(stderr, "unzip: another content than zlib's\n");
    std::abort();
  }
  return 0;
}
