#include "wire/text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "wire/code_points.h"

namespace meridian::text {
namespace {

bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view trim(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

// A field as an error's text shows it: escaped and cut as forLog does, so that the
// error reaches a log line as it is, whoever catches it.
std::string quoted(std::string_view s) {
  constexpr std::size_t kShown = 40;
  return "\"" + forLog(s, kShown) + "\"";
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

template <class Int>
Int parseInteger(std::string_view field, const char* kind) {
  std::string_view s = trim(field);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) throw ParseError(quoted(field) + " is not a decimal integer");
  std::uint64_t magnitude = 0;
  for (char c : s) {
    if (c < '0' || c > '9') throw ParseError(quoted(field) + " is not a decimal integer");
    unsigned digit = static_cast<unsigned>(c - '0');
    if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
      throw ParseError(quoted(field) + " is out of range for a " + kind);
    }
    magnitude = magnitude * 10 + digit;
  }
  using Limits = std::numeric_limits<Int>;
  const std::uint64_t maxPositive = static_cast<std::uint64_t>(Limits::max());
  if (negative) {
    if (magnitude > maxPositive + 1) throw ParseError(quoted(field) + " is out of range for a " + kind);
    if (magnitude == maxPositive + 1) return Limits::min();
    return static_cast<Int>(-static_cast<std::int64_t>(magnitude));
  }
  if (magnitude > maxPositive) throw ParseError(quoted(field) + " is out of range for a " + kind);
  return static_cast<Int>(magnitude);
}

// Checks the decimal form: digits with an optional "." and exponent, at least one
// digit in the mantissa. The sign has already been taken off.
bool isDecimalNumber(std::string_view s) {
  std::size_t i = 0, digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t expDigits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++expDigits;
    if (expDigits == 0) return false;
  }
  return i == s.size();
}

template <class Real>
Real parseReal(std::string_view field) {
  std::string_view s = trim(field);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  Real value;
  if (equalsIgnoreCase(s, "infinity")) {
    value = std::numeric_limits<Real>::infinity();
  } else if (equalsIgnoreCase(s, "nan")) {
    value = std::numeric_limits<Real>::quiet_NaN();
  } else {
    if (!isDecimalNumber(s)) throw ParseError(quoted(field) + " is not a decimal number");
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
      // Too large becomes infinite and too small zero, as strtod rounds them.
      double d = std::strtod(std::string(s).c_str(), nullptr);
      value = static_cast<Real>(d);
    } else if (ec != std::errc{} || end != s.data() + s.size()) {
      throw ParseError(quoted(field) + " is not a decimal number");
    }
  }
  return negative ? -value : value;
}

std::string formatGeneral(double value, int precision) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  if (value == 0.0) return "0";

  // Round to `precision` significant digits first: the exponent that decides the
  // form is the one after rounding (9999999.5 has seven digits as 1E+07). The
  // scientific form of to_chars rounds exactly as printf's "%.*e" does.
  char sci[40];
  const char* sciEnd = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific, precision - 1).ptr;
  const char* p = sci;
  const bool negative = *p == '-';
  if (negative) ++p;
  char digits[24];
  std::size_t count = 0;
  for (; *p != 'e'; ++p) {
    if (*p != '.') digits[count++] = *p;
  }
  int exponent = 0;
  std::from_chars(p[1] == '+' ? p + 2 : p + 1, sciEnd, exponent);
  while (count > 1 && digits[count - 1] == '0') --count;

  char out[48];
  std::size_t n = 0;
  auto put = [&](char c) { out[n++] = c; };
  auto putDigits = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) put(digits[i]);
  };
  if (negative) put('-');
  if (exponent > -5 && exponent < precision) {
    if (exponent >= 0) {
      const auto intDigits = static_cast<std::size_t>(exponent) + 1;
      if (count <= intDigits) {
        putDigits(0, count);
        for (std::size_t i = count; i < intDigits; ++i) put('0');
      } else {
        putDigits(0, intDigits);
        put('.');
        putDigits(intDigits, count);
      }
    } else {
      put('0');
      put('.');
      for (int i = 0; i < -exponent - 1; ++i) put('0');
      putDigits(0, count);
    }
  } else {
    put(digits[0]);
    if (count > 1) {
      put('.');
      putDigits(1, count);
    }
    put('E');
    put(exponent < 0 ? '-' : '+');
    const int magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude < 10) put('0');
    n = static_cast<std::size_t>(std::to_chars(out + n, out + sizeof out, magnitude).ptr - out);
  }
  return std::string(out, n);
}

}  // namespace

std::string_view keyword(std::string_view message) {
  std::size_t blank = message.find(' ');
  return blank == std::string_view::npos ? message : message.substr(0, blank);
}

std::string_view afterKeyword(std::string_view message) {
  std::size_t blank = message.find(' ');
  return blank == std::string_view::npos ? std::string_view() : message.substr(blank + 1);
}

namespace {

// Hands each piece between separators to `take`, empty pieces included.
template <class Take>
void eachPiece(std::string_view text, char separator, Take&& take) {
  for (;;) {
    std::size_t at = text.find(separator);
    take(text.substr(0, at));
    if (at == std::string_view::npos) return;
    text.remove_prefix(at + 1);
  }
}

}  // namespace

std::vector<std::string> splitLines(std::string_view message) {
  std::vector<std::string> lines;
  eachPiece(message, '\n', [&](std::string_view piece) { lines.emplace_back(piece); });
  return lines;
}

void splitLines(std::string_view message, std::vector<std::string_view>& lines) {
  lines.clear();
  eachPiece(message, '\n', [&](std::string_view piece) { lines.push_back(piece); });
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  eachPiece(text, separator, [&](std::string_view piece) { pieces.push_back(piece); });
  return pieces;
}

namespace {

[[noreturn]] void throwMissingLine(std::size_t index, std::size_t lines) {
  throw ParseError("line " + std::to_string(index) + " is missing (the message has " + std::to_string(lines) +
                   " lines)");
}

}  // namespace

const std::string& line(const std::vector<std::string>& lines, std::size_t index) {
  if (index >= lines.size()) throwMissingLine(index, lines.size());
  return lines[index];
}

std::string_view line(const std::vector<std::string_view>& lines, std::size_t index) {
  if (index >= lines.size()) throwMissingLine(index, lines.size());
  return lines[index];
}

std::int32_t parseInt32(std::string_view field) { return parseInteger<std::int32_t>(field, "32-bit integer"); }
std::int64_t parseInt64(std::string_view field) { return parseInteger<std::int64_t>(field, "64-bit integer"); }
float parseFloat(std::string_view field) { return parseReal<float>(field); }
double parseDouble(std::string_view field) { return parseReal<double>(field); }

bool parseBool(std::string_view field) {
  std::string_view s = trim(field);
  while (!s.empty() && s.back() == '\0') s.remove_suffix(1);
  if (equalsIgnoreCase(s, "true")) return true;
  if (equalsIgnoreCase(s, "false")) return false;
  throw ParseError(quoted(field) + " is not True or False");
}

std::string formatFloat(float value) { return formatGeneral(static_cast<double>(value), 7); }
std::string formatDouble(double value) { return formatGeneral(value, 15); }
std::string formatInt(std::int64_t value) { return std::to_string(value); }
std::string formatBool(bool value) { return value ? "True" : "False"; }

std::string formatTruncated(double value) {
  constexpr double lowest = std::numeric_limits<std::int32_t>::min();
  constexpr double highest = std::numeric_limits<std::int32_t>::max();
  if (std::isnan(value)) return "0";
  if (value <= lowest) return formatInt(std::numeric_limits<std::int32_t>::min());
  if (value >= highest) return formatInt(std::numeric_limits<std::int32_t>::max());
  return formatInt(static_cast<std::int32_t>(std::trunc(value)));
}

std::string formatRounded(double value) {
  double rounded = std::nearbyint(value);  // the default rounding: halves to even
  if (std::abs(rounded) < 9.2e18) return formatInt(static_cast<std::int64_t>(rounded));
  return formatDouble(rounded);
}

std::string formatTwoDecimals(double value) {
  // The widest double in fixed notation has 309 digits before the point.
  char buffer[320];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
  return std::string(buffer, result.ptr);
}

namespace {

// Writes the \xHH escape of a byte at o.
char* writeByteEscape(char* o, unsigned char byte) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  o[0] = '\\';
  o[1] = 'x';
  o[2] = kHex[byte >> 4];
  o[3] = kHex[byte & 15];
  return o + 4;
}

// The most a character's log form takes: an ill-formed piece of three bytes, each
// shown as \xHH.
constexpr std::size_t kLoggedCharacterRoom = 12;

// Writes the log form of the character (or ill-formed piece) at the front of `rest`
// at o; sets `taken` to the bytes it read and returns the end of what it wrote.
char* writeLoggedCharacter(char* o, std::string_view rest, std::size_t& taken) {
  const auto byte = static_cast<unsigned char>(rest.front());
  if (byte < 0x80) {
    taken = 1;
    switch (byte) {
      case '\\': return std::copy_n("\\\\", 2, o);
      case '\n': return std::copy_n("\\n", 2, o);
      case '\r': return std::copy_n("\\r", 2, o);
      case '\t': return std::copy_n("\\t", 2, o);
      default: return CodePoints::isControl(byte) ? writeByteEscape(o, byte) : (*o = static_cast<char>(byte), o + 1);
    }
  }
  CodePoints::forEach(rest, [&](std::string_view piece, UChar32 c) {
    taken = piece.size();
    if (c < 0) {
      // Not UTF-8: each byte of the piece shown by its value.
      for (char b : piece) o = writeByteEscape(o, static_cast<unsigned char>(b));
    } else if (CodePoints::isControl(c) || CodePoints::isLineSeparator(c)) {
      char buffer[8];
      const int written = std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(c));
      o = std::copy_n(buffer, written, o);
    } else {
      o = std::copy(piece.begin(), piece.end(), o);
    }
    return false;
  });
  return o;
}

}  // namespace

std::string forLog(std::string_view received, std::size_t maxCharacters) {
  // Written through a pointer into room made ahead, which grows only for text that
  // is mostly escapes: for a message of plain words this is one allocation and a few
  // copies, not an append per character.
  std::string out(std::min(received.size(), maxCharacters) + 32, '\0');
  std::size_t used = 0;
  auto room = [&](std::size_t n) {
    if (out.size() - used < n) out.resize(std::max(2 * out.size(), used + n));
    return out.data() + used;
  };
  std::size_t at = 0, characters = 0;
  while (at < received.size() && characters < maxCharacters) {
    // Printable ASCII, nearly all of a message, is copied as it is scanned: its runs
    // between line breaks are too short to be worth a call that copies them.
    const std::size_t limit = at + std::min(received.size() - at, maxCharacters - characters);
    const char* const from = received.data() + at;
    const char* const to = received.data() + limit;
    const char* p = from;
    char* o = room(limit - at);
    while (p < to && *p >= 0x20 && *p < 0x7F && *p != '\\') *o++ = *p++;
    const auto run = static_cast<std::size_t>(p - from);
    used += run;
    characters += run;
    at += run;
    if (at == limit) continue;
    std::size_t taken = 0;
    char* start = room(kLoggedCharacterRoom);
    used += static_cast<std::size_t>(writeLoggedCharacter(start, received.substr(at), taken) - start);
    at += taken;
    ++characters;
  }
  out.resize(used);
  if (at < received.size()) {
    out += "... [";
    out += formatInt(static_cast<std::int64_t>(received.size() - at));
    out += " bytes left out]";
  }
  return out;
}

}  // namespace meridian::text
