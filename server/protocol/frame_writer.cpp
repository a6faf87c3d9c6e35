#include "server/protocol/frame_writer.h"

namespace meridian::server::protocol {

wire::Bytes FrameWriter::frame(std::string_view text) {
  if (text.size() > kShortText) return wire::serverFrame(text);
  return deflater_.textFrame(text);
}

wire::Bytes serverFrame(std::string_view text) {
  static thread_local FrameWriter writer;
  return writer.frame(text);
}

}  // namespace meridian::server::protocol
