#pragma once
// The 2D layer (Dear ImGui 1.86) reads each key as held or not when a frame starts, so
// a key that goes down and up between two frames is never seen: at 15 frames a second
// a quick tap of Backspace, an arrow or Ctrl+A in a text field was lost. A frame's
// batch of events therefore ends before the release of a key pressed in that batch,
// and the release begins the next frame's. Letters typed alone come as text as well,
// which is never lost, so their releases do not wait.

#include <SDL.h>

#include <vector>

namespace meridian::sdl {

class KeyTrickle {
 public:
  // A new frame's batch begins.
  void nextFrame() { pressed_.clear(); }
  // Whether `event` must wait for the next frame; if not, it belongs to this one.
  bool holdsBack(const SDL_Event& event);

 private:
  // Keys pressed in this batch whose release the layer must see a frame later.
  std::vector<SDL_Scancode> pressed_;
};

}  // namespace meridian::sdl
