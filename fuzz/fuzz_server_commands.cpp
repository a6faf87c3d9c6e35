// The development server's command parser over arbitrary texts: a known keyword
// whose values do not read is a CommandError, and nothing else may escape.

#include <string_view>

#include "server/protocol/commands.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace protocol = meridian::server::protocol;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    (void)protocol::parseCommand(text);
  } catch (const protocol::CommandError&) {
  }
  return 0;
}
