#pragma once
// Reading what a program printed: the rest of a line after a label, and how often a
// text occurs.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace meridian::testing {

// The rest of the line after the first `label`, or none when it is missing.
inline std::optional<std::string> lineAfter(const std::string& output, std::string_view label) {
  const std::size_t at = output.find(label);
  if (at == std::string::npos) return std::nullopt;
  const std::size_t from = at + label.size();
  return output.substr(from, output.find('\n', from) - from);
}

// How often `what` occurs in `output`, without overlaps.
inline std::size_t occurrences(const std::string& output, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = output.find(what); at != std::string::npos; at = output.find(what, at + what.size())) ++n;
  return n;
}

}  // namespace meridian::testing
