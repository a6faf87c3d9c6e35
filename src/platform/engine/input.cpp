#include "platform/engine/input.h"

namespace meridian {
namespace {

struct InputState {
  bool pointerDown = false;
  bool pointerHeld = false;
  glm::vec2 pointer{0.0f, 0.0f};
  std::set<std::string> keysDown;
  std::set<std::string> keysUp;
  std::set<std::string> keysHeld;
  bool shift = false;
  bool backDown = false;
  bool backLeavesApp = false;
};

InputState& input() {
  static InputState s;
  return s;
}

struct ScreenState {
  int width = 1920;
  int height = 1080;
};

ScreenState& screen() {
  static ScreenState s;
  return s;
}

}  // namespace

bool Input::pointerDownThisFrame() { return input().pointerDown; }
bool Input::pointerHeld() { return input().pointerHeld; }
glm::vec2 Input::pointerPosition() { return input().pointer; }
bool Input::keyDownThisFrame(const std::string& key) { return input().keysDown.count(key) > 0; }
bool Input::keyUpThisFrame(const std::string& key) { return input().keysUp.count(key) > 0; }
bool Input::keyHeld(const std::string& key) { return input().keysHeld.count(key) > 0; }
bool Input::shiftHeld() { return input().shift; }
bool Input::backKeyDownThisFrame() { return input().backDown; }
bool Input::backButtonLeavesApp() { return input().backLeavesApp; }
void Input::setBackButtonLeavesApp(bool leaves) { input().backLeavesApp = leaves; }

void Input::pressPointer(glm::vec2 position) {
  InputState& s = input();
  s.pointer = position;
  s.pointerDown = true;
  s.pointerHeld = true;
}

void Input::releasePointer() { input().pointerHeld = false; }
void Input::movePointer(glm::vec2 position) { input().pointer = position; }
void Input::pressKey(const std::string& key) {
  input().keysDown.insert(key);
  input().keysHeld.insert(key);
}

// A key that was not held (pressed while the keyboard was elsewhere) goes up unseen.
void Input::releaseKey(const std::string& key) {
  if (input().keysHeld.erase(key) > 0) input().keysUp.insert(key);
}

void Input::setShiftHeld(bool held) { input().shift = held; }
void Input::pressBackKey() { input().backDown = true; }

void Input::endFrame() {
  InputState& s = input();
  s.pointerDown = false;
  s.keysDown.clear();
  s.keysUp.clear();
  s.backDown = false;
}

void Input::reset() { input() = InputState{}; }

int Screen::width() { return screen().width; }
int Screen::height() { return screen().height; }
void Screen::setSize(int width, int height) {
  screen().width = width;
  screen().height = height;
}
void Screen::reset() { screen() = ScreenState{}; }

}  // namespace meridian
