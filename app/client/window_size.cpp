#include "window_size.h"

#include <algorithm>
#include <exception>

#include "core/client_logic.h"
#include "platform/engine/log.h"
#include "wire/text.h"

namespace meridian::app {
namespace {

// Digits alone, within the largest side; parseInt32 alone would take a sign and blanks.
std::optional<int> side(std::string_view digits) {
  if (digits.empty() || digits.size() > 5) return std::nullopt;
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  const int value = text::parseInt32(digits);
  if (value > kLargestWindowSide) return std::nullopt;
  return value;
}

}  // namespace

std::optional<WindowSize> parseWindowSize(std::string_view text) {
  const std::size_t x = text.find('x');
  if (x == std::string_view::npos) return std::nullopt;
  const std::optional<int> width = side(text.substr(0, x));
  const std::optional<int> height = side(text.substr(x + 1));
  if (!width || !height || *width < kSmallestWindowSize.width || *height < kSmallestWindowSize.height) {
    return std::nullopt;
  }
  return WindowSize{*width, *height};
}

std::string formatWindowSize(WindowSize size) {
  return text::formatInt(size.width) + "x" + text::formatInt(size.height);
}

WindowSize clampWindowSize(WindowSize wanted, WindowSize usable) {
  return {usable.width > 0 ? std::min(wanted.width, usable.width) : wanted.width,
          usable.height > 0 ? std::min(wanted.height, usable.height) : wanted.height};
}

std::optional<WindowSize> readRememberedWindowSize() {
  std::optional<std::string> content;
  try {
    content = ClientLogic::readStringFromFile(kWindowSizeFile);
  } catch (const std::exception& e) {
    Log::warning(std::string("The remembered window size is ignored: ") + e.what());
    return std::nullopt;
  }
  if (!content) return std::nullopt;
  std::string_view line(*content);
  if (line.ends_with('\n')) line.remove_suffix(1);
  std::optional<WindowSize> size = parseWindowSize(line);
  if (!size) {
    Log::warning("The remembered window size is ignored: " + ClientLogic::pathForDocumentsFile(kWindowSizeFile) +
                 " holds " + text::forLog(line) + ", not WIDTHxHEIGHT");
  }
  return size;
}

void rememberWindowSize(WindowSize size) {
  try {
    ClientLogic::writeStringToFile(formatWindowSize(size), kWindowSizeFile);
  } catch (const std::exception& e) {
    Log::warning(std::string("The window size is not remembered: ") + e.what());
  }
}

}  // namespace meridian::app
