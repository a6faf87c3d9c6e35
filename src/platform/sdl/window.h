#pragma once
// The desktop window: an SDL2 window with an OpenGL 3.3 core context, the scene drawn
// by meridian::gl::SceneRenderer and the widgets by the ImGui layer over it. It only
// reads the engine's state; the game hears of the person at the window through the
// engine's input (the pointer, the back key, the screen's size) and the widgets'
// presses and typing. Everything runs on the thread that made it. F11 switches between
// the window and the desktop's full screen; Escape and F12 go to the owner first. On a
// touch screen a finger's tap is a click, a drag is none, and the widgets are sized
// for a finger.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/sdl/overlay.h"
#include "platform/sdl/png_file.h"
#include "platform/sdl/ui_layer.h"
#include "platform/sdl/ui_skin.h"

struct SDL_TouchFingerEvent;

namespace meridian::sdl {

struct WindowSettings {
  std::string title = "Meridian";
  // Window points.
  int width = 1280;
  int height = 720;
};

// In window points, as the desktop counts a window's size.
struct PointSize {
  int width = 0;
  int height = 0;
};

// Keys the window hands to its owner before the engine hears of them.
enum class WindowKey { Escape, F12 };
// Returns whether the key goes on to the engine (Escape as the back key).
using KeyHandler = std::function<bool(WindowKey)>;

class Window {
 public:
  // Opens the window and sets the engine's screen to its size; throws
  // std::runtime_error with the reason when no window or context can be had.
  explicit Window(const WindowSettings& settings, UiSkin skin = {});
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // What the first display offers a window beside the desktop's panels; none when
  // there is no display.
  static std::optional<PointSize> usableDisplaySize();

  // Without a handler Escape is the back key and F12 an ordinary key.
  void setKeyHandler(KeyHandler handler);
  // Drawn over the widgets from the next frame on.
  void setOverlay(Overlay overlay);
  // Where the last frame drew the overlay's frame; none when it drew none.
  const std::optional<PixelRect>& overlayFramePlace() const;
  bool fullScreen() const;
  // The window's size as last seen outside full screen.
  PointSize windowedSize() const;
  // Takes the events that came since the last call into the engine's input. Returns
  // false once the window has been closed.
  bool pollEvents();
  // Draws the engine's present state and shows it; with `busy` the busy indicator
  // turns. With `capture` the frame's pixels go there too, as shown. A press seen on
  // a widget is carried out after the drawing.
  void present(bool busy, RgbaImage* capture = nullptr);
  // Draws the engine's state as it stands, with `notice` over it, while no frame runs
  // (between two sessions): nothing pressed on it is carried out. Without `widgets` the
  // widgets are left out, so that none looks as if it could be pressed.
  void presentStill(const std::string& notice, bool widgets = true);
  const UiLayer& ui() const { return ui_; }
  // The look it draws with; the owner may change it between frames (a place that
  // depends on what the game shows).
  UiSkin& skin();
  int width() const;
  int height() const;
  // Keeps the screen from blanking (SDL's screen saver inhibition, on Linux the
  // desktop's inhibit interface) while `on`; it may blank again when not.
  void keepScreenOn(bool on);

 private:
  void draw(bool busy, const std::string& notice, bool widgets = true);
  // A finger on a touch screen: a tap on the world presses the engine's pointer there;
  // the widgets hear of it through the mouse SDL makes of it.
  void finger(const SDL_TouchFingerEvent& event);
  // Widgets at least a finger wide, at the display's DPI.
  void sizeForFingers();
  void toggleFullScreen();
  // Asks the owner whether the key goes on to the engine.
  bool passesOn(WindowKey key);

  struct State;
  std::unique_ptr<State> state_;
  UiLayer ui_;
};

}  // namespace meridian::sdl
