#include "platform/sdl/key_trickle.h"

#include <algorithm>

namespace meridian::sdl {
namespace {

// A key whose press is only text: a printable character with no command modifier.
bool typesText(const SDL_Keysym& key) {
  const bool command = (key.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) != 0;
  return !command && key.sym >= SDLK_SPACE && key.sym < SDLK_DELETE;
}

}  // namespace

bool KeyTrickle::holdsBack(const SDL_Event& event) {
  if (event.type == SDL_KEYDOWN) {
    if (!typesText(event.key.keysym)) pressed_.push_back(event.key.keysym.scancode);
    return false;
  }
  if (event.type != SDL_KEYUP) return false;
  return std::find(pressed_.begin(), pressed_.end(), event.key.keysym.scancode) != pressed_.end();
}

}  // namespace meridian::sdl
