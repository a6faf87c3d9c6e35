#include "platform/drawing/text_wrap.h"

namespace meridian {
namespace {

std::string_view trimmedBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// One line of the text's own, into lines of the width.
void wrapLine(std::string_view line, float width, const TextMeasure& measure, std::vector<std::string>& lines) {
  line = trimmedBlanks(line);
  if (width <= 0.0f || measure(line) <= width) {
    lines.emplace_back(line);
    return;
  }
  while (!line.empty()) {
    // The longest run of whole words that fits; the first word alone when none does.
    std::size_t end = line.find(' ');
    if (end == std::string_view::npos) end = line.size();
    for (std::size_t next = end; next < line.size();) {
      next = line.find(' ', line.find_first_not_of(' ', next));
      if (next == std::string_view::npos) next = line.size();
      if (measure(line.substr(0, next)) > width) break;
      end = next;
    }
    lines.emplace_back(trimmedBlanks(line.substr(0, end)));
    line = trimmedBlanks(line.substr(end));
  }
}

}  // namespace

std::vector<std::string> wrapAtWords(std::string_view text, float width, const TextMeasure& measure) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (true) {
    const std::size_t end = text.find('\n', at);
    wrapLine(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at), width, measure, lines);
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return lines;
}

}  // namespace meridian
