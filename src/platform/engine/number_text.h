#pragma once
// Strict reading of plain decimal numbers in files and settings of the device layer:
// an optional sign, digits with an optional "." and fraction, nothing else.

#include <optional>
#include <string_view>

namespace meridian {

// The value of a plain decimal number ("-7.25", "12", ".5"), or none for anything
// else: white space, exponents, "inf", "nan", trailing characters.
std::optional<double> parseDecimal(std::string_view text);

}  // namespace meridian
