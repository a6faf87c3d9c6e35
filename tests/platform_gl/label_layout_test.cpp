// Scene labels set for the 2D layer: wrapped at words within a width suited to their
// height, kept inside the screen, legible, in a font whose glyphs are half a line wide.

#include <gtest/gtest.h>

#include <string>

#include "platform/gl/label_layout.h"

namespace meridian {
namespace {

constexpr glm::vec2 kScreen{640.0f, 360.0f};
constexpr float kMargin = gl::kLabelEdgeMargin;

float halfHeightGlyphs(std::string_view text, float height) { return static_cast<float>(text.size()) * height * 0.5f; }

gl::LabelLayout layOut(const std::string& text, glm::vec2 at, float height = 16.0f, glm::vec2 screen = kScreen) {
  gl::SceneLabel label;
  label.text = text;
  label.position = at;
  label.pixelHeight = height;
  return gl::layOutLabel(label, screen, halfHeightGlyphs);
}

std::string joined(const gl::LabelLayout& layout) {
  std::string out;
  for (const gl::LabelLine& line : layout.lines) out += (out.empty() ? "" : " ") + line.text;
  return out;
}

TEST(LabelLayout, AShortLabelIsOneLineCentredWhereItStands) {
  const gl::LabelLayout layout = layOut("Wolf", {320.0f, 180.0f});
  ASSERT_EQ(layout.lines.size(), 1u);
  EXPECT_EQ(layout.lines[0].text, "Wolf");
  EXPECT_EQ(layout.lines[0].topLeft, glm::vec2(320.0f - 16.0f, 180.0f - 8.0f));
  EXPECT_EQ(layout.size, glm::vec2(32.0f, 16.0f));
  // No words, no lines.
  EXPECT_TRUE(layOut("", {320.0f, 180.0f}).lines.empty());
  EXPECT_TRUE(layOut("  \n ", {320.0f, 180.0f}).lines.empty());
}

TEST(LabelLayout, ALongLabelWrapsAtWordsWithinItsWidthAndGrowsDownwards) {
  // At 14 pixels a line holds 20 heights: 40 glyphs.
  const std::string text = "Drive the wolves off the meadow; there are far too many monsters near this place.";
  const gl::LabelLayout layout = layOut(text, {320.0f, 100.0f}, 14.0f);
  ASSERT_EQ(layout.lines.size(), 3u);
  EXPECT_EQ(joined(layout), text) << "every word once, in order, none cut";
  for (std::size_t i = 0; i < layout.lines.size(); ++i) {
    const gl::LabelLine& line = layout.lines[i];
    EXPECT_LE(line.width, 280.0f);
    EXPECT_FLOAT_EQ(line.topLeft.x + line.width * 0.5f, 320.0f) << "each line centred";
    EXPECT_FLOAT_EQ(line.topLeft.y, 93.0f + 14.0f * static_cast<float>(i)) << "the first line where the label stands";
    // Greedy: the next line's first word would not have fitted on this one.
    if (i + 1 < layout.lines.size()) {
      const std::string next = layout.lines[i + 1].text.substr(0, layout.lines[i + 1].text.find(' '));
      EXPECT_GT(line.width + halfHeightGlyphs(" " + next, 14.0f), 280.0f) << line.text;
    }
  }

  // A word longer than the width is a line of its own, whole; a line break in the text starts a line.
  const std::string word(50, 'x');
  const gl::LabelLayout longWord = layOut(word + " a b\nc", {320.0f, 100.0f}, 14.0f);
  ASSERT_EQ(longWord.lines.size(), 3u);
  EXPECT_EQ(longWord.lines[0].text, word);
  EXPECT_EQ(longWord.lines[1].text, "a b");
  EXPECT_EQ(longWord.lines[2].text, "c");
  EXPECT_EQ(longWord.pixelHeight, 14.0f);
}

TEST(LabelLayout, ALabelAtAnEdgeIsMovedInsideTheScreenWhole) {
  const std::string text = "Hunt the Herd: clear the monsters near this place.";  // 50 glyphs, two lines at 16
  struct Case {
    const char* where;
    glm::vec2 at;
  };
  const Case cases[] = {{"left", {20.0f, 180.0f}},    {"right", {630.0f, 180.0f}},   {"top", {320.0f, 0.0f}},
                        {"bottom", {320.0f, 359.0f}}, {"top left", {-30.0f, -5.0f}}, {"bottom right", {700.0f, 400.0f}},
                        {"inside", {320.0f, 180.0f}}};
  for (const Case& c : cases) {
    const gl::LabelLayout layout = layOut(text, c.at);
    ASSERT_EQ(layout.lines.size(), 2u) << c.where;
    EXPECT_EQ(layout.pixelHeight, 16.0f) << c.where << ": room enough, no shrinking";
    EXPECT_GE(layout.topLeft.x, kMargin) << c.where;
    EXPECT_GE(layout.topLeft.y, kMargin) << c.where;
    EXPECT_LE(layout.topLeft.x + layout.size.x, kScreen.x - kMargin) << c.where;
    EXPECT_LE(layout.topLeft.y + layout.size.y, kScreen.y - kMargin) << c.where;
    for (const gl::LabelLine& line : layout.lines) {
      EXPECT_GE(line.topLeft.x, layout.topLeft.x) << c.where;
      EXPECT_LE(line.topLeft.x + line.width, layout.topLeft.x + layout.size.x) << c.where;
    }
  }
  // Where it fits it stays where it stands.
  EXPECT_FLOAT_EQ(layOut(text, {320.0f, 180.0f}).topLeft.y, 172.0f);
}

TEST(LabelLayout, HeightsStayLegibleAndShrinkOnlyWhereTheScreenCannotHoldTheText) {
  // Far and tiny, or near and huge, as the distance made them.
  EXPECT_EQ(layOut("Wolf", {320.0f, 180.0f}, 3.0f).pixelHeight, gl::kLabelMinPixelHeight);
  EXPECT_EQ(layOut("Wolf", {320.0f, 180.0f}, 500.0f).pixelHeight, gl::kLabelMaxPixelHeight);

  // A word wider than a small screen, and more lines than it is high.
  const glm::vec2 small{120.0f, 60.0f};
  const gl::LabelLayout wide = layOut("Bloodthirstiness", {60.0f, 30.0f}, 16.0f, small);
  ASSERT_EQ(wide.lines.size(), 1u);
  EXPECT_LT(wide.pixelHeight, 16.0f);
  EXPECT_LE(wide.size.x, small.x - 2.0f * kMargin + 0.01f);
  EXPECT_GE(wide.topLeft.x, kMargin - 0.01f);
  const gl::LabelLayout tall = layOut("one two three four five six seven eight", {60.0f, 30.0f}, 16.0f, small);
  EXPECT_EQ(joined(tall), "one two three four five six seven eight");
  EXPECT_LE(tall.size.y, small.y - 2.0f * kMargin + 0.01f);
  EXPECT_GE(tall.topLeft.y, kMargin - 0.01f);
}

}  // namespace
}  // namespace meridian
