#pragma once
// The size of the client's window: the --window-size text, its fit on the display, and
// the size kept from the last run in the documents folder, so that a window a person
// made larger opens as large next time.

#include <optional>
#include <string>
#include <string_view>

namespace meridian::app {

// Window points (what the desktop calls the window's size), not drawable pixels.
struct WindowSize {
  int width = 0;
  int height = 0;
  bool operator==(const WindowSize&) const = default;
};

inline constexpr WindowSize kDefaultWindowSize{1280, 720};
// Smaller cannot hold the heads-up display and the abilities side by side.
inline constexpr WindowSize kSmallestWindowSize{320, 240};
inline constexpr int kLargestWindowSide = 16384;
// In the documents folder (ClientLogic::pathForDocumentsFile).
inline constexpr const char* kWindowSizeFile = "window-size";

// "WxH" in decimal digits alone (no sign, no blanks), each side from the smallest
// size to the largest side; none for anything else.
std::optional<WindowSize> parseWindowSize(std::string_view text);
std::string formatWindowSize(WindowSize size);

// The size cut to what the display can show beside its panels: each side at most the
// usable area's (which may be smaller than the smallest size asked for).
WindowSize clampWindowSize(WindowSize wanted, WindowSize usable);

// The size the last run left, or none when there is no file; a file that holds no
// size is ignored with a warning.
std::optional<WindowSize> readRememberedWindowSize();
// Written whole or not at all; a failure is only a warning.
void rememberWindowSize(WindowSize size);

}  // namespace meridian::app
