#pragma once
// Input state of the current frame: the primary pointer (touch or mouse), keys, the
// Shift modifier and the back key. The driver (the application loop or a test) sets
// it before a frame; the "this frame" flags are cleared when the frame ends, what is
// held stays until the driver lets it go. Keys go by the platform's names ("W", "Up").

#include <glm/vec2.hpp>
#include <set>
#include <string>

namespace meridian {

class Input {
 public:
  // The pointer went down during this frame.
  static bool pointerDownThisFrame();
  // The pointer is held down.
  static bool pointerHeld();
  // Screen position in pixels, origin at the bottom left.
  static glm::vec2 pointerPosition();
  static bool keyDownThisFrame(const std::string& key);
  static bool keyUpThisFrame(const std::string& key);
  // Pressed in this frame or an earlier one, and not yet released.
  static bool keyHeld(const std::string& key);
  static bool shiftHeld();
  // The back key (Android) or Escape went down during this frame.
  static bool backKeyDownThisFrame();
  // Whether the platform's back key leaves the application by itself: while it is
  // set, the engine quits at the end of a frame in which the key went down.
  static bool backButtonLeavesApp();
  static void setBackButtonLeavesApp(bool leaves);

  // Driver side.
  static void pressPointer(glm::vec2 position);
  static void releasePointer();
  static void movePointer(glm::vec2 position);
  static void pressKey(const std::string& key);
  static void releaseKey(const std::string& key);
  static void setShiftHeld(bool held);
  static void pressBackKey();

 private:
  friend class Engine;
  static void endFrame();
  static void reset();
};

// The display, in pixels.
class Screen {
 public:
  static int width();
  static int height();
  static void setSize(int width, int height);

 private:
  friend class Engine;
  static void reset();
};

}  // namespace meridian
