#include "platform/gl/label_layout.h"

#include <algorithm>

#include "platform/drawing/text_wrap.h"

namespace meridian::gl {
namespace {

// Paragraphs of the text, each its words in order.
std::vector<std::vector<std::string_view>> wordsOf(std::string_view text) {
  std::vector<std::vector<std::string_view>> paragraphs(1);
  std::size_t start = 0;
  auto endWord = [&](std::size_t end) {
    if (end > start) paragraphs.back().push_back(text.substr(start, end - start));
    start = end + 1;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      endWord(i);
    } else if (c == '\n') {
      endWord(i);
      paragraphs.emplace_back();
    }
  }
  endWord(text.size());
  std::erase_if(paragraphs, [](const auto& words) { return words.empty(); });
  return paragraphs;
}

// The words as they are shown: joined by single blanks, the paragraphs by line breaks.
std::string shownText(const std::vector<std::vector<std::string_view>>& paragraphs) {
  std::string text;
  for (const auto& words : paragraphs) {
    if (!text.empty()) text += '\n';
    for (std::size_t i = 0; i < words.size(); ++i) {
      if (i > 0) text += ' ';
      text.append(words[i]);
    }
  }
  return text;
}

// Each line takes words while it stays within `limit` pixels, through the wrapping
// the widgets use.
std::vector<LabelLine> wrap(const std::string& text, float height, float limit, const MeasureText& measure) {
  // A little slack, so that a line exactly as wide as the limit is not broken by rounding.
  const float slack = 0.01f * height;
  std::vector<LabelLine> lines;
  for (std::string& line :
       wrapAtWords(text, limit + slack, [&](std::string_view piece) { return measure(piece, height); })) {
    const float width = measure(line, height);
    lines.push_back({std::move(line), {}, width});
  }
  return lines;
}

// The block's start on one axis: as wanted, moved in to keep `margin` clear at both
// ends, or at the near margin when it is too long for both.
float keptInside(float wanted, float length, float screen, float margin) {
  return std::max(margin, std::min(wanted, screen - margin - length));
}

}  // namespace

LabelLayout layOutLabel(const SceneLabel& label, glm::vec2 screen, const MeasureText& measure) {
  LabelLayout out;
  const auto paragraphs = wordsOf(label.text);
  float height = std::clamp(label.pixelHeight, kLabelMinPixelHeight, kLabelMaxPixelHeight);
  out.pixelHeight = height;
  if (paragraphs.empty()) return out;

  const float roomX = std::max(1.0f, screen.x - 2.0f * kLabelEdgeMargin);
  const float roomY = std::max(1.0f, screen.y - 2.0f * kLabelEdgeMargin);
  auto longestWord = [&](float h) {
    float longest = 0.0f;
    for (const auto& words : paragraphs) {
      for (std::string_view word : words) longest = std::max(longest, measure(word, h));
    }
    return longest;
  };
  // A word wider than the screen sets the height: nothing may be cut.
  if (const float longest = longestWord(height); longest > roomX) height *= roomX / longest;
  const std::string text = shownText(paragraphs);
  std::vector<LabelLine> lines;
  // Smaller lines wrap the same or into fewer, so one shrinking for the height suffices; a second pass is a guard.
  for (int pass = 0; pass < 3; ++pass) {
    const float limit = std::max(longestWord(height), std::min(kLabelWrapHeights * height, roomX));
    lines = wrap(text, height, limit, measure);
    const float blockHeight = static_cast<float>(lines.size()) * height;
    if (blockHeight <= roomY) break;
    height *= roomY / blockHeight;
  }

  float width = 0.0f;
  for (const LabelLine& line : lines) width = std::max(width, line.width);
  const float blockHeight = static_cast<float>(lines.size()) * height;
  const glm::vec2 topLeft(keptInside(label.position.x - width * 0.5f, width, screen.x, kLabelEdgeMargin),
                          keptInside(label.position.y - height * 0.5f, blockHeight, screen.y, kLabelEdgeMargin));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    LabelLine& line = lines[i];
    line.topLeft = {topLeft.x + (width - line.width) * 0.5f, topLeft.y + static_cast<float>(i) * height};
  }
  out.pixelHeight = height;
  out.lines = std::move(lines);
  out.topLeft = topLeft;
  out.size = {width, blockHeight};
  return out;
}

}  // namespace meridian::gl
