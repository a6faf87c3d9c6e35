#pragma once
// Numbers as the screens show them (not message texts: those go through core/text.h).

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace meridian::display {

// Truncated toward zero to a 32-bit integer in plain decimal ("57" for 57.9). Values
// beyond the range show its ends, and NaN shows 0, instead of an undefined cast.
inline std::string wholeNumber(double value) {
  constexpr double lowest = std::numeric_limits<std::int32_t>::min();
  constexpr double highest = std::numeric_limits<std::int32_t>::max();
  std::int32_t whole = 0;
  if (value <= lowest) {
    whole = std::numeric_limits<std::int32_t>::min();
  } else if (value >= highest) {
    whole = std::numeric_limits<std::int32_t>::max();
  } else if (!std::isnan(value)) {
    whole = static_cast<std::int32_t>(std::trunc(value));
  }
  return std::to_string(whole);
}

// Exactly two decimals, "." as separator ("12.70", "-0.25").
inline std::string twoDecimals(double value) {
  // The widest double in fixed notation has 309 digits before the point.
  char buffer[320];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
  return std::string(buffer, result.ptr);
}

}  // namespace meridian::display
