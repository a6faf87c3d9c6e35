#pragma once
// The characters of a UTF-8 text, for those that show or escape them one by one.

#include <unicode/utf8.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace meridian {

class CodePoints {
 public:
  // Calls visit(piece, c) for each character in order, with its bytes and its code
  // point; an ill-formed piece comes whole with c < 0. Stops when visit returns false.
  // Texts are far below 2 GiB (the frame cap), the range ICU's macros index.
  template <class Visit>
  static void forEach(std::string_view text, Visit visit) {
    const char* s = text.data();
    const auto length = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
    std::int32_t i = 0;
    while (i < length) {
      const std::int32_t start = i;
      UChar32 c;
      U8_NEXT(s, i, length, c);
      if (!visit(std::string_view(s + start, static_cast<std::size_t>(i - start)), c)) return;
    }
  }

  // C0, DEL and C1: what could steer a terminal.
  static bool isControl(UChar32 c) { return (c >= 0 && c < 0x20) || (c >= 0x7F && c <= 0x9F); }
  // U+2028 and U+2029, which end lines for some readers.
  static bool isLineSeparator(UChar32 c) { return c == 0x2028 || c == 0x2029; }
};

}  // namespace meridian
