#pragma once
// What the window's owner draws over the game besides the engine's widgets: a title,
// a frame of a chosen character (a name, a bar and a line under it) at the top in the
// middle, short notices under it, and a prompt in the middle of the screen. Plain data
// the owner fills before each frame; drawn with ImGui, never pressed.

#include <optional>
#include <string>
#include <vector>

#include "platform/sdl/ui_layer.h"

namespace meridian::sdl {

struct Overlay {
  struct Frame {
    std::string name;
    // Of the bar, 0 to 1.
    float fill = 0.0f;
    // Written on the bar ("35 / 50").
    std::string barText;
    // Under the bar; with `warning` in a warning's colour.
    std::string line;
    bool warning = false;
  };
  struct Notice {
    std::string text;
    // 0 (gone) to 1.
    float opacity = 1.0f;
  };

  // Big, above the middle of the screen; empty: none.
  std::string title;
  std::optional<Frame> frame;
  // Under the frame's place, oldest first.
  std::vector<Notice> notices;
  // On a dark band in the middle; empty: none.
  std::string prompt;
};

// Draws the overlay on ImGui's foreground in the frame being built, on a screen of
// this many pixels, with `banner` (the window's own word between two sessions) on a
// dark band at the top when it is not empty; returns where the frame went, if one
// was drawn. The frame and the notices go down under `keepClearOf` (the HUD's column)
// where they would meet it, as on a narrow screen.
std::optional<PixelRect> drawOverlay(const Overlay& overlay, float width, float height, const std::string& banner = {},
                                     const std::optional<PixelRect>& keepClearOf = std::nullopt);

}  // namespace meridian::sdl
