#pragma once
// Text as a terminal is given it: names come from the server, so nothing of them may
// reach the terminal as a control sequence, and a line cut to a width must be cut by
// the columns it takes, never inside a character.

#include <cstddef>
#include <string>
#include <string_view>

namespace meridian::app {

class TerminalText {
 public:
  // The text with every control character (C0, DEL, C1) and every ill-formed piece of
  // UTF-8 shown as "?".
  static std::string printable(std::string_view text);
  // printable(text), cut to at most `columns` columns: wide characters take two,
  // combining marks and format characters none.
  static std::string fitted(std::string_view text, std::size_t columns);
  // The columns printable(text) takes.
  static std::size_t columns(std::string_view text);
};

}  // namespace meridian::app
