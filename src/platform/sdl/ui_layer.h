#pragma once
// The engine's widgets drawn with Dear ImGui, inside an ImGui frame. Widgets with a
// position (their anchored position, or a panel's rectangle) are drawn at their place
// on the canvas; the others of each top-level object flow in a column of their own,
// from the top left down. A press on a button, a switch or a field's typing is the
// only change the layer makes, and a press runs only in act(), after the frame, so
// that the objects it destroys are not the ones being drawn.

#include <functional>
#include <map>
#include <optional>
#include <string>

#include <glm/vec2.hpp>

#include "platform/sdl/ui_skin.h"

namespace meridian::sdl {

// Pixels from the top left of the screen.
struct PixelRect {
  glm::vec2 min{0.0f};
  glm::vec2 max{0.0f};
};

class UiLayer {
 public:
  // Draws every active widget on a screen of this many pixels; with `busy` the busy
  // indicator turns in the middle of the screen.
  void draw(const UiSkin& skin, glm::vec2 screen, bool busy);
  // Carries out the press the last draw saw, if any.
  void act();
  // Drops it: the picture it was pressed on is no longer the game's.
  void forgetPress() { pending_ = nullptr; }
  // Where the last draw put the widgets of the object of this name (the last such
  // object drawn); none when it drew none.
  std::optional<PixelRect> placeOf(const std::string& objectName) const;
  // The rectangle around the columns that flow down the left (the HUD) in the last
  // draw; none when it drew none.
  const std::optional<PixelRect>& columns() const { return columns_; }

 private:
  std::function<void()> pending_;
  std::map<std::string, PixelRect> drawn_;
  std::optional<PixelRect> columns_;
};

}  // namespace meridian::sdl
