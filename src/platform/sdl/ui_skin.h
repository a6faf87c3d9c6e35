#pragma once
// How the 2D layer dresses the engine's widgets: the game names its sprites' shapes,
// captions, tints and the anchors of objects that have no position of their own. The
// widgets themselves carry no pictures, so this is all a backend knows of their look.

#include <glm/vec2.hpp>
#include <map>
#include <set>
#include <string>

#include "platform/engine/color.h"

namespace meridian::sdl {

enum class SpriteShape {
  Box,     // a filled rectangle
  Frame,   // a rectangle's outline
  Ring,    // an arc of a ring, turned with its object (a spinner)
  Screen,  // fills the whole screen, behind everything else
};

struct SpriteStyle {
  SpriteShape shape = SpriteShape::Box;
  // Canvas units; 0 takes the parent's rectangle or a default.
  float width = 0.0f;
  float height = 0.0f;
  // Shown on a button drawn with this sprite when the button has no text of its own.
  std::string caption;
};

// An anchor on the canvas for an object without a position of its own.
struct Placement {
  // Canvas units from the point `edge` names, y up.
  glm::vec2 at{0.0f};
  // Which point of a column of widgets sits on the anchor: (0, 1) its top left,
  // (0.5, 0.5) its centre, (0.5, 0) its bottom centre.
  glm::vec2 pivot{0.0f, 1.0f};
  // The point of the screen `at` counts from, in halves of its size from its centre:
  // (0, 0) the centre, (1, -1) the bottom right corner, (0, -1) the bottom's middle.
  // The canvas takes the screen's shape, so an anchor at an edge stays at that edge
  // on a tall screen as on a wide one.
  glm::vec2 edge{0.0f};
};

struct UiSkin {
  // The least canvas the widgets' positions are given in: it is scaled to fit the
  // screen and centred on it, and reaches further along whichever side the screen's
  // shape leaves room on (a portrait screen has a tall canvas of this width).
  glm::vec2 canvas{1920.0f, 1080.0f};
  std::map<std::string, SpriteStyle> sprites;   // by sprite name
  std::map<std::string, std::string> captions;  // by object name: a button's text, or a text's label
  std::map<std::string, Color> tints;           // by object name: multiplies the widget's colours
  std::map<std::string, Placement> placements;  // by object name
  // Objects whose row in a column stays while they are hidden or empty, so that what
  // comes after them does not move when they come and go.
  std::set<std::string> keptRows;
  // The least width and height in pixels of a placed widget that is pressed: a
  // finger's on a touch screen (the window sets it), 0 for none. A smaller one grows
  // about its centre.
  float minPressPixels = 0.0f;
};

}  // namespace meridian::sdl
