#pragma once
// How a scene label is set on the screen: kept within legible heights, wrapped at its
// words within a width that suits its height (never narrower than its longest word,
// so a short label stays one line), its first line centred where the label stands
// and the others below, and the whole moved in from the screen's edges rather than
// cut, shrunk only when it could not fit otherwise. The 2D layer measures the text
// with its font and draws the lines; this holds the rules alone.

#include <functional>
#include <glm/vec2.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gl/scene_renderer.h"

namespace meridian::gl {

// Pixels wide that `text` is as one line `pixelHeight` high; in proportion to the
// height, as a font's glyphs scale.
using MeasureText = std::function<float(std::string_view text, float pixelHeight)>;

struct LabelLine {
  std::string text;
  glm::vec2 topLeft{0.0f};  // pixels from the top left of the screen
  float width = 0.0f;
};

struct LabelLayout {
  float pixelHeight = 0.0f;  // of each line, as drawn
  std::vector<LabelLine> lines;
  glm::vec2 topLeft{0.0f};  // the block of the lines
  glm::vec2 size{0.0f};
};

// Heights a label is drawn at, whatever its distance makes it: smaller is unreadable,
// larger hides the scene.
inline constexpr float kLabelMinPixelHeight = 13.0f;
inline constexpr float kLabelMaxPixelHeight = 64.0f;
// A line wraps beyond this many of its heights wide.
inline constexpr float kLabelWrapHeights = 20.0f;
// Pixels kept clear at the screen's edges.
inline constexpr float kLabelEdgeMargin = 4.0f;

// The label's lines on a screen of `screen` pixels. Words are separated by blanks;
// a line break in the text starts a new line. Text with no words has no lines.
LabelLayout layOutLabel(const SceneLabel& label, glm::vec2 screen, const MeasureText& measure);

}  // namespace meridian::gl
