// A frame's events end before the release of a key pressed among them, so that the 2D
// layer, which reads keys as held or not once a frame, sees every tap.

#include "platform/sdl/key_trickle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace meridian::sdl {
namespace {

SDL_Event key(Uint32 type, SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
  SDL_Event e{};
  e.type = type;
  e.key.keysym.sym = sym;
  // The US layout's, without SDL's video to ask.
  e.key.keysym.scancode = sym == SDLK_a           ? SDL_SCANCODE_A
                          : sym == SDLK_b         ? SDL_SCANCODE_B
                          : sym == SDLK_BACKSPACE ? SDL_SCANCODE_BACKSPACE
                          : sym == SDLK_LEFT      ? SDL_SCANCODE_LEFT
                                                  : SDL_SCANCODE_DELETE;
  e.key.keysym.mod = mod;
  return e;
}
SDL_Event text(const char* typed) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  std::snprintf(e.text.text, sizeof e.text.text, "%s", typed);
  return e;
}

// The frames the events fall into, as the window takes them: each frame's batch
// ends before an event held back, which then begins the next.
std::vector<std::vector<std::string>> frames(const std::vector<std::pair<SDL_Event, std::string>>& events) {
  KeyTrickle trickle;
  std::vector<std::vector<std::string>> out{{}};
  trickle.nextFrame();
  for (std::size_t i = 0; i < events.size();) {
    if (trickle.holdsBack(events[i].first)) {
      out.emplace_back();
      trickle.nextFrame();
      continue;
    }
    out.back().push_back(events[i++].second);
  }
  return out;
}

TEST(KeyTrickle, AQuickTapOfACommandKeyIsReleasedInTheNextFrameTypedLettersFlowOn) {
  using Frames = std::vector<std::vector<std::string>>;
  // Letters typed fast, with their text: one frame.
  EXPECT_EQ(frames({{key(SDL_KEYDOWN, SDLK_a), "a down"},
                    {text("a"), "a"},
                    {key(SDL_KEYUP, SDLK_a), "a up"},
                    {key(SDL_KEYDOWN, SDLK_b), "b down"},
                    {text("b"), "b"},
                    {key(SDL_KEYUP, SDLK_b), "b up"}}),
            (Frames{{"a down", "a", "a up", "b down", "b", "b up"}}));
  // Backspace tapped between two letters: its release and what follows wait a frame.
  EXPECT_EQ(frames({{text("x"), "x"},
                    {key(SDL_KEYDOWN, SDLK_BACKSPACE), "backspace down"},
                    {key(SDL_KEYUP, SDLK_BACKSPACE), "backspace up"},
                    {text("y"), "y"}}),
            (Frames{{"x", "backspace down"}, {"backspace up", "y"}}));
  // Ctrl+A: the letter with a command modifier is a command too.
  EXPECT_EQ(frames({{key(SDL_KEYDOWN, SDLK_a, KMOD_LCTRL), "ctrl+a down"},
                    {key(SDL_KEYUP, SDLK_a, KMOD_LCTRL), "ctrl+a up"}}),
            (Frames{{"ctrl+a down"}, {"ctrl+a up"}}));
  // Two arrows tapped in one frame: each gets its own.
  EXPECT_EQ(frames({{key(SDL_KEYDOWN, SDLK_LEFT), "left down"},
                    {key(SDL_KEYUP, SDLK_LEFT), "left up"},
                    {key(SDL_KEYDOWN, SDLK_LEFT), "left down"},
                    {key(SDL_KEYUP, SDLK_LEFT), "left up"}}),
            (Frames{{"left down"}, {"left up", "left down"}, {"left up"}}));
  // A release of a key pressed in an earlier frame goes at once.
  EXPECT_EQ(frames({{key(SDL_KEYUP, SDLK_DELETE), "delete up"}}), (Frames{{"delete up"}}));
}

}  // namespace
}  // namespace meridian::sdl
