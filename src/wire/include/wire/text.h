#pragma once
// The text conventions of every message: the keyword, the lines, and how numbers
// and booleans are read and written. Every area parses and formats through these.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace meridian::text {

// A field that does not read as the value it should hold. The field is quoted in the
// text escaped as forLog escapes received text (and cut after 40 characters), so the
// text may go to a log line as it is.
class ParseError : public std::runtime_error {
 public:
  explicit ParseError(const std::string& what) : std::runtime_error(what) {}
};

// The text before the first blank (U+0020), or the whole text when it has none.
std::string_view keyword(std::string_view message);
// What follows the keyword's blank ("the server is full" of "No! the server is full");
// empty when the text is its keyword alone.
std::string_view afterKeyword(std::string_view message);

// The pieces between line feeds, in order; empty pieces are kept, so "a\n" gives
// "a" and "".
std::vector<std::string> splitLines(std::string_view message);
// The same as views into `message`, written into `lines` (emptied first, its room
// kept): the handler of a message that comes many times a second keeps one vector
// and copies nothing. The views are good while `message` is.
void splitLines(std::string_view message, std::vector<std::string_view>& lines);
// The same for any separator, as views into `text`.
std::vector<std::string_view> split(std::string_view text, char separator);

// Line `index` of `lines`; throws ParseError naming the index when it is missing.
const std::string& line(const std::vector<std::string>& lines, std::size_t index);
std::string_view line(const std::vector<std::string_view>& lines, std::size_t index);

// Signed decimal integers: surrounding white space and one leading sign allowed;
// anything else, or a value out of range, throws ParseError.
std::int32_t parseInt32(std::string_view field);
std::int64_t parseInt64(std::string_view field);

// Decimal numbers with "." as the separator and an optional exponent ("1E-05"),
// surrounding white space and a sign allowed; also "Infinity" and "NaN" in any case.
float parseFloat(std::string_view field);
double parseDouble(std::string_view field);

// "True" or "False" in any letter case, surrounding white space allowed.
bool parseBool(std::string_view field);

// Single precision with up to 7 significant digits, double with up to 15: "."
// separator, no trailing zeros, and the exponent form ("1E-05", "1.5E+20") when the
// decimal exponent is below -4 or not below the number of digits.
std::string formatFloat(float value);
std::string formatDouble(double value);
std::string formatInt(std::int64_t value);
std::string formatBool(bool value);

// Numbers as the screens show them. Truncated toward zero to a 32-bit integer in
// plain decimal ("57" for 57.9); values beyond the range show its ends and NaN
// shows 0, instead of an undefined cast.
std::string formatTruncated(double value);
// Rounded to the nearest integer, halves to the even one ("12" for 12.5, "14" for
// 13.5), in plain decimal; a value beyond 64 bits keeps the double form.
std::string formatRounded(double value);
// Exactly two decimals, "." as separator ("12.70", "-0.25").
std::string formatTwoDecimals(double value);

// Received text as one log line may carry it: backslashes, control characters (a
// line feed as "\n"), terminal controls, line separators and bytes that are not
// UTF-8 are escaped, and after `maxCharacters` characters the rest is left out with
// its size ("... [N bytes left out]"). So a hostile peer can neither flood a log nor
// write lines that look like the program's own.
inline constexpr std::size_t kLoggedTextCharacters = 512;
std::string forLog(std::string_view received, std::size_t maxCharacters = kLoggedTextCharacters);

}  // namespace meridian::text
