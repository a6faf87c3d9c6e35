#pragma once
// The desktop window: an SDL2 window with an OpenGL 3.3 core context, the scene drawn
// by meridian::gl::SceneRenderer and the widgets by the ImGui layer over it. It only
// reads the engine's state; the game hears of the person at the window through the
// engine's input (the pointer, the back key, the screen's size) and the widgets'
// presses and typing. Everything runs on the thread that made it.

#include <memory>
#include <string>

#include "platform/sdl/png_file.h"
#include "platform/sdl/ui_layer.h"
#include "platform/sdl/ui_skin.h"

namespace meridian::sdl {

struct WindowSettings {
  std::string title = "Meridian";
  int width = 1280;
  int height = 720;
};

class Window {
 public:
  // Opens the window and sets the engine's screen to its size; throws
  // std::runtime_error with the reason when no window or context can be had.
  explicit Window(const WindowSettings& settings, UiSkin skin = {});
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Takes the events that came since the last call into the engine's input. Returns
  // false once the window has been closed.
  bool pollEvents();
  // Draws the engine's present state and shows it; with `busy` the busy indicator
  // turns. With `capture` the frame's pixels go there too, as shown. A press seen on
  // a widget is carried out after the drawing.
  void present(bool busy, RgbaImage* capture = nullptr);
  // Draws the engine's state as it stands, with `notice` over it, while no frame runs
  // (between two sessions): nothing pressed on it is carried out.
  void presentStill(const std::string& notice);
  const UiLayer& ui() const { return ui_; }
  int width() const;
  int height() const;

 private:
  void draw(bool busy, const std::string& notice);

  struct State;
  std::unique_ptr<State> state_;
  UiLayer ui_;
};

}  // namespace meridian::sdl
