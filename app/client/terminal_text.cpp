#include "terminal_text.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cstdint>
#include <limits>

#include "wire/code_points.h"

namespace meridian::app {
namespace {

std::size_t widthOf(UChar32 c) {
  const std::int8_t type = u_charType(c);
  if (type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || type == U_FORMAT_CHAR) return 0;
  const auto width = static_cast<UEastAsianWidth>(u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH));
  return width == U_EA_WIDE || width == U_EA_FULLWIDTH ? 2 : 1;
}

// Walks the printable form of text: calls take(piece, width) for each character
// until it returns false.
template <class Take>
void walk(std::string_view text, Take take) {
  CodePoints::forEach(text, [&](std::string_view piece, UChar32 c) {
    // Tested first, so widthOf() is never asked about an ill-formed piece, whose c is negative.
    return c < 0 || CodePoints::isControl(c) ? take(std::string_view("?"), std::size_t{1}) : take(piece, widthOf(c));
  });
}

}  // namespace

std::string TerminalText::printable(std::string_view text) {
  return fitted(text, std::numeric_limits<std::size_t>::max());
}

std::string TerminalText::fitted(std::string_view text, std::size_t columns) {
  std::string out;
  // printable() passes the largest size as columns, so the text's own size bounds the reservation.
  out.reserve(std::min(text.size(), columns));
  std::size_t used = 0;
  walk(text, [&](std::string_view piece, std::size_t width) {
    // used never exceeds columns, so the subtraction cannot wrap. With 1 column left a wide
    // character ends the text; with 0 left a combining mark still fits.
    if (width > columns - used) return false;
    used += width;
    out.append(piece);
    return true;
  });
  return out;
}

std::size_t TerminalText::columns(std::string_view text) {
  std::size_t used = 0;
  walk(text, [&](std::string_view, std::size_t width) {
    used += width;
    return true;
  });
  return used;
}

}  // namespace meridian::app
