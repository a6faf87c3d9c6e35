#pragma once
// What the window does when its display goes away under it (the X server stopped, the
// session logged out): Xlib's own answer is exit() from inside whatever call noticed,
// which tears down the process's statics while the network and device threads still
// run, and the game died on a segmentation fault instead of ending.

namespace meridian::sdl {

// The status the process ends with when its display is lost.
inline constexpr int kDisplayLostStatus = 1;

// From now on a lost X display logs why at error level and ends the process at once
// with kDisplayLostStatus. Only for SDL's x11 video driver; other drivers report a
// lost display through their events.
void endTheGameOnALostDisplay();

}  // namespace meridian::sdl
