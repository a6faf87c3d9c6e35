#include "server/store/names.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/uspoof.h>
#include <unicode/ustring.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "wire/code_points.h"

namespace meridian::server::names {
namespace {

// The code points of valid UTF-8 (no overlong forms, surrogates or values above
// U+10FFFF), stepped by the one decoder both programs share; none when ill-formed.
std::optional<std::vector<char32_t>> codePoints(std::string_view s) {
  std::vector<char32_t> out;
  bool wellFormed = true;
  CodePoints::forEach(s, [&](std::string_view, std::int32_t c) {
    if (c < 0) return wellFormed = false;
    out.push_back(static_cast<char32_t>(c));
    return true;
  });
  if (!wellFormed) return std::nullopt;
  return out;
}

bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029; }

// Format characters (ZWJ, ZWNJ, bidirectional embeddings, overrides and isolates,
// soft hyphens) and code points no version of Unicode here has assigned.
bool isInvisibleOrUnassigned(char32_t c) {
  const auto type = u_charType(static_cast<UChar32>(c));
  return type == U_FORMAT_CHAR || type == U_UNASSIGNED;
}

std::u16string toUtf16(std::string_view s) {
  UErrorCode status = U_ZERO_ERROR;
  std::u16string out(s.size() + 1, u'\0');
  int32_t length = 0;
  u_strFromUTF8(out.data(), static_cast<int32_t>(out.size()), &length, s.data(), static_cast<int32_t>(s.size()),
                &status);
  if (U_FAILURE(status)) throw std::invalid_argument("the name is not UTF-8");
  out.resize(static_cast<std::size_t>(length));
  return out;
}

std::string toUtf8(const std::u16string& s) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  u_strToUTF8(nullptr, 0, &length, s.data(), static_cast<int32_t>(s.size()), &status);
  std::string out(static_cast<std::size_t>(length), '\0');
  status = U_ZERO_ERROR;
  u_strToUTF8(out.data(), length, nullptr, s.data(), static_cast<int32_t>(s.size()), &status);
  if (U_FAILURE(status)) throw std::runtime_error("ICU could not write UTF-8");
  return out;
}

// Runs an ICU transformation that writes into a buffer, growing it once when short.
template <class F>
std::u16string transform(const std::u16string& in, F&& f) {
  std::u16string out(in.size() * 2 + 8, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = f(in, out, status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    out.assign(static_cast<std::size_t>(length), u'\0');
    status = U_ZERO_ERROR;
    length = f(in, out, status);
  }
  if (U_FAILURE(status)) throw std::runtime_error(std::string("ICU failed: ") + u_errorName(status));
  out.resize(static_cast<std::size_t>(length));
  return out;
}

const USpoofChecker& spoofChecker() {
  struct Closer {
    void operator()(USpoofChecker* c) const { uspoof_close(c); }
  };
  static const std::unique_ptr<USpoofChecker, Closer> checker = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<USpoofChecker, Closer> c(uspoof_open(&status));
    if (U_FAILURE(status)) throw std::runtime_error(std::string("ICU has no spoof checker: ") + u_errorName(status));
    return c;
  }();
  return *checker;
}

bool isSpace(char32_t c) {
  return c == ' ' || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200B) || c == 0x202F || c == 0x205F ||
         c == 0x3000 || c == 0xFEFF;
}

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

bool validLabel(std::string_view label) {
  if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
  for (char c : label) {
    auto u = static_cast<unsigned char>(c);
    if (!(isAsciiLetter(c) || isAsciiDigit(c) || c == '-' || u >= 0x80)) return false;
  }
  return true;
}

std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (true) {
    std::size_t end = s.find(sep, start);
    out.push_back(s.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return out;
    start = end + 1;
  }
}

bool ipv4(const std::vector<std::string_view>& labels) {
  if (labels.size() != 4) return false;
  for (std::string_view l : labels) {
    if (l.empty() || l.size() > 3) return false;
    int v = 0;
    for (char c : l) {
      if (!isAsciiDigit(c)) return false;
      v = v * 10 + (c - '0');
    }
    if (v > 255) return false;
  }
  return true;
}

}  // namespace

bool validUserName(std::string_view name) {
  auto cps = codePoints(name);
  if (!cps || cps->size() < 2 || cps->size() > 32) return false;
  for (char32_t c : *cps) {
    if (isControl(c) || isSpace(c) || isInvisibleOrUnassigned(c)) return false;
  }
  return true;
}

std::optional<std::string> characterName(std::string_view typed) {
  while (!typed.empty() && typed.front() == ' ') typed.remove_prefix(1);
  while (!typed.empty() && typed.back() == ' ') typed.remove_suffix(1);
  auto cps = codePoints(typed);
  if (!cps || cps->size() < 2 || cps->size() > 32) return std::nullopt;
  bool letterOrDigit = false;
  char32_t previous = 0;
  for (char32_t c : *cps) {
    if (isControl(c) || (isSpace(c) && c != ' ') || (c == ' ' && previous == ' ') || isInvisibleOrUnassigned(c)) {
      return std::nullopt;
    }
    if (c < 0x80 ? (isAsciiLetter(static_cast<char>(c)) || isAsciiDigit(static_cast<char>(c))) : !isSpace(c)) {
      letterOrDigit = true;
    }
    previous = c;
  }
  if (!letterOrDigit) return std::nullopt;
  return std::string(typed);
}

bool validEmail(std::string_view email) {
  if (email.size() > 254 || !codePoints(email)) return false;
  std::size_t at = email.find('@');
  if (at == std::string_view::npos || email.find('@', at + 1) != std::string_view::npos) return false;
  std::string_view local = email.substr(0, at), domain = email.substr(at + 1);
  if (local.empty() || local.size() > 64 || local.front() == '.' || local.back() == '.' ||
      local.find("..") != std::string_view::npos) {
    return false;
  }
  for (char c : local) {
    auto u = static_cast<unsigned char>(c);
    bool ok = isAsciiLetter(c) || isAsciiDigit(c) || u >= 0x80 ||
              std::string_view("!#$%&'*+/=?^_`{|}~.-").find(c) != std::string_view::npos;
    if (!ok) return false;
  }
  auto labels = split(domain, '.');
  if (labels.size() < 2) return false;
  if (ipv4(labels)) return true;
  for (std::string_view l : labels) {
    if (!validLabel(l)) return false;
  }
  std::string_view top = labels.back();
  if (top.size() < 2) return false;
  for (char c : top) {
    if (!isAsciiLetter(c) && static_cast<unsigned char>(c) < 0x80) return false;
  }
  return true;
}

std::string uniquenessKey(std::string_view name) {
  std::u16string folded = transform(toUtf16(name), [](const std::u16string& in, std::u16string& out, UErrorCode& st) {
    return u_strFoldCase(out.data(), static_cast<int32_t>(out.size()), in.data(), static_cast<int32_t>(in.size()),
                         U_FOLD_CASE_DEFAULT, &st);
  });
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
  if (U_FAILURE(status)) throw std::runtime_error("ICU has no NFC normaliser");
  std::u16string normal = transform(folded, [nfc](const std::u16string& in, std::u16string& out, UErrorCode& st) {
    return unorm2_normalize(nfc, in.data(), static_cast<int32_t>(in.size()), out.data(),
                            static_cast<int32_t>(out.size()), &st);
  });
  const USpoofChecker& checker = spoofChecker();
  std::u16string skeleton =
      transform(normal, [&checker](const std::u16string& in, std::u16string& out, UErrorCode& st) {
        return uspoof_getSkeleton(&checker, 0, in.data(), static_cast<int32_t>(in.size()), out.data(),
                                  static_cast<int32_t>(out.size()), &st);
      });
  return toUtf8(skeleton);
}

std::string foldCase(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace meridian::server::names
