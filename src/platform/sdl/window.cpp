#include "platform/sdl/window.h"

#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>
#include <imgui_internal.h>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>

#include <cstring>
#include <stdexcept>
#include <utility>

#include "platform/engine/input.h"
#include "platform/engine/log.h"
#include "platform/gl/read_pixels.h"
#include "platform/gl/scene_renderer.h"
#include "platform/sdl/display_loss.h"
#include "platform/sdl/key_trickle.h"
#include "platform/sdl/scene_labels.h"
#include "platform/sdl/touch_taps.h"

namespace meridian::sdl {
namespace {

// SDL's error text is copied here, before unwinding runs State's destructor, whose own SDL calls
// could replace it.
std::runtime_error failure(const std::string& what) {
  return std::runtime_error("cannot open a window: " + what + ": " + SDL_GetError());
}

// The engine's pointer counts pixels from the bottom left, in drawable pixels.
glm::vec2 enginePoint(SDL_Window* window, float x, float y) {
  int w = 0, h = 0, dw = 0, dh = 0;
  SDL_GetWindowSize(window, &w, &h);
  SDL_GL_GetDrawableSize(window, &dw, &dh);
  const float sx = w > 0 ? static_cast<float>(dw) / static_cast<float>(w) : 1.0f;
  const float sy = h > 0 ? static_cast<float>(dh) / static_cast<float>(h) : 1.0f;
  return {x * sx, static_cast<float>(dh) - y * sy};
}
glm::vec2 enginePoint(SDL_Window* window, int x, int y) {
  return enginePoint(window, static_cast<float>(x), static_cast<float>(y));
}

// A finger's place, which SDL gives in shares of the window, in the window's points.
glm::vec2 fingerPoint(SDL_Window* window, const SDL_TouchFingerEvent& finger) {
  int w = 0, h = 0;
  SDL_GetWindowSize(window, &w, &h);
  return {finger.x * static_cast<float>(w), finger.y * static_cast<float>(h)};
}

// How far a finger may move and still tap, in millimetres.
constexpr float kTapSlopMillimetres = 3.0f;

// Whether a point (the window's own coordinates, as ImGui's) is on a widget drawn in
// the last frame. ImGui's own answer (WantCaptureMouse) comes from where the pointer
// was at that frame, which is wrong both ways for a press that comes with a jump of
// the pointer (a tap on a touch screen, a click sent by a tool): it let a press on a
// widget through to the world behind it, and kept one on the world from it while the
// pointer had last rested on a widget.
bool overWidget(float x, float y) {
  const ImGuiContext* context = ImGui::GetCurrentContext();
  if (!context) return false;
  for (const ImGuiWindow* w : context->Windows) {
    if (!w->Active || w->Hidden || (w->Flags & ImGuiWindowFlags_NoMouseInputs)) continue;
    if (x >= w->Pos.x && y >= w->Pos.y && x < w->Pos.x + w->Size.x && y < w->Pos.y + w->Size.y) return true;
  }
  return false;
}

}  // namespace

struct Window::State {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  bool imgui = false;
  bool sdlBackend = false;
  bool glBackend = false;
  bool closed = false;
  UiSkin skin;
  std::unique_ptr<gl::SceneRenderer> scene;
  KeyHandler keys;
  Overlay overlay;
  std::optional<PixelRect> framePlace;
  PointSize windowed;
  bool leftFullScreen = false;
  // The look before it was sized for fingers, and whether it has been.
  ImGuiStyle baseStyle;
  bool fingerSized = false;
  TouchTaps taps{pixelsOf(kTapSlopMillimetres, 96.0f)};
  KeyTrickle trickle;
  // The event that ended the last frame's batch, first of the next.
  std::optional<SDL_Event> heldBack;

  ~State() {
    // Undoes the constructor in reverse: the renderer and ImGui's OpenGL backend go while the
    // context still exists, both backends before ImGui's own context, and the OpenGL context
    // before its window.
    scene.reset();
    if (glBackend) ImGui_ImplOpenGL3_Shutdown();
    if (sdlBackend) ImGui_ImplSDL2_Shutdown();
    if (imgui) ImGui::DestroyContext();
    if (context) SDL_GL_DeleteContext(context);
    if (window) SDL_DestroyWindow(window);
    // SDL's video and its OpenGL library stay for the rest of the process: closing the
    // display unloads Mesa's driver, whose last allocations would then be reported as
    // leaks nobody can name.
  }
};

Window::Window(const WindowSettings& settings, UiSkin skin) : state_(std::make_unique<State>()) {
  // The application keeps its own SIGINT and SIGTERM handling.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    state_.reset();
    throw std::runtime_error(std::string("cannot open a window: no video: ") + SDL_GetError());
  }
  // SDL falls back to drivers that show nothing; a window nobody can see is no window.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0 ||
      std::strcmp(driver, "evdev") == 0) {
    const std::string name = driver ? driver : "none";
    state_.reset();
    throw std::runtime_error("cannot open a window: no display (SDL's video driver: " + name + ")");
  }
  if (std::strcmp(driver, "x11") == 0) endTheGameOnALostDisplay();
  if (SDL_GL_LoadLibrary(nullptr) != 0) throw failure("no OpenGL library");
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  state_->skin = std::move(skin);
  state_->window =
      SDL_CreateWindow(settings.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, settings.width,
                       settings.height, SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!state_->window) throw failure("no window");
  SDL_GetWindowSize(state_->window, &state_->windowed.width, &state_->windowed.height);
  state_->context = SDL_GL_CreateContext(state_->window);
  if (!state_->context) throw failure("no OpenGL 3.3 core context");
  SDL_GL_MakeCurrent(state_->window, state_->context);
  // The game's frame must not wait for the display's refresh.
  SDL_GL_SetSwapInterval(0);

  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  state_->imgui = true;
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // no imgui.ini in the working folder
  io.LogFilename = nullptr;
  ImGui::StyleColorsLight();
  ImGui::GetStyle().Colors[ImGuiCol_WindowBg].w = 0.82f;
  state_->sdlBackend = ImGui_ImplSDL2_InitForOpenGL(state_->window, state_->context);
  state_->glBackend = ImGui_ImplOpenGL3_Init("#version 330 core");
  if (!state_->sdlBackend || !state_->glBackend)
    throw std::runtime_error("cannot open a window: ImGui's backends did not start");
  state_->baseStyle = ImGui::GetStyle();
  state_->scene = std::make_unique<gl::SceneRenderer>();
  Screen::setSize(width(), height());
  // Some systems make a touch screen known only once it is touched: then the first
  // finger sizes the widgets.
  if (SDL_GetNumTouchDevices() > 0) sizeForFingers();
  // The screen stays on while the owner says the game is being played.
  SDL_EnableScreenSaver();
}

void Window::sizeForFingers() {
  state_->fingerSized = true;
  float dpi = 0.0f;
  const int display = SDL_GetWindowDisplayIndex(state_->window);
  if (display < 0 || SDL_GetDisplayDPI(display, &dpi, nullptr, nullptr) != 0) dpi = 0.0f;
  const float finger = pixelsOf(kFingerMillimetres, dpi);
  // ImGui's own widgets are a line of its 13-pixel font with the frame's padding.
  const float frameHeight = 13.0f + 2.0f * state_->baseStyle.FramePadding.y;
  const float factor = std::max(1.0f, finger / frameHeight);
  ImGuiStyle& style = ImGui::GetStyle();
  style = state_->baseStyle;
  style.ScaleAllSizes(factor);
  ImGui::GetIO().FontGlobalScale = factor;
  state_->skin.minPressPixels = finger;
  state_->taps = TouchTaps(pixelsOf(kTapSlopMillimetres, dpi));
  Log::info("Window: a touch screen, widgets at least " + std::to_string(static_cast<int>(finger + 0.5f)) +
            " pixels (" + std::to_string(static_cast<int>(kFingerMillimetres)) + " mm at " +
            (dpi > 0.0f ? std::to_string(static_cast<int>(dpi + 0.5f)) + " dpi" : std::string("an assumed 96 dpi")) +
            ")");
}

void Window::keepScreenOn(bool on) {
  if (on == (SDL_IsScreenSaverEnabled() == SDL_FALSE)) return;
  if (on) {
    SDL_DisableScreenSaver();
  } else {
    SDL_EnableScreenSaver();
  }
  Log::info(on ? "Window: the screen stays on" : "Window: the screen may turn off");
}

// Defined here because State is complete only in this file, and unique_ptr needs the complete type
// to delete it.
Window::~Window() = default;

std::optional<PointSize> Window::usableDisplaySize() {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Like the window's own, this stays for the rest of the process.
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return std::nullopt;
  SDL_Rect area{};
  if (SDL_GetDisplayUsableBounds(0, &area) != 0 || area.w <= 0 || area.h <= 0) return std::nullopt;
  return PointSize{area.w, area.h};
}

void Window::setKeyHandler(KeyHandler handler) { state_->keys = std::move(handler); }

void Window::setOverlay(Overlay overlay) { state_->overlay = std::move(overlay); }

const std::optional<PixelRect>& Window::overlayFramePlace() const { return state_->framePlace; }

bool Window::fullScreen() const {
  return (SDL_GetWindowFlags(state_->window) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
}

PointSize Window::windowedSize() const { return state_->windowed; }

UiSkin& Window::skin() { return state_->skin; }

void Window::toggleFullScreen() {
  const bool full = !fullScreen();
  if (full) SDL_GetWindowSize(state_->window, &state_->windowed.width, &state_->windowed.height);
  const PointSize before = state_->windowed;
  if (SDL_SetWindowFullscreen(state_->window, full ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
    Log::warning(std::string("Window: no full screen: ") + SDL_GetError());
    return;
  }
  // Back to the size it had: some window managers, and none at all, hand it the
  // display's size on the way out, which would then be taken for the person's choice.
  if (!full && before.width > 0 && before.height > 0) {
    state_->leftFullScreen = true;
    SDL_SetWindowSize(state_->window, before.width, before.height);
    state_->windowed = before;
  }
  Log::info(full ? "Window: full screen" : "Window: windowed");
}

bool Window::passesOn(WindowKey key) { return !state_->keys || state_->keys(key); }

int Window::width() const {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(state_->window, &w, &h);
  return w;
}

int Window::height() const {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(state_->window, &w, &h);
  return h;
}

bool Window::pollEvents() {
  // An engine reset (a new session) puts the screen back to its default size.
  if (Screen::width() != width() || Screen::height() != height()) Screen::setSize(width(), height());
  SDL_Event event;
  const ImGuiIO& io = ImGui::GetIO();
  state_->trickle.nextFrame();
  const auto next = [this](SDL_Event& e) {
    if (!state_->heldBack) return SDL_PollEvent(&e) != 0;
    e = *std::exchange(state_->heldBack, std::nullopt);
    return true;
  };
  while (next(event)) {
    if (state_->trickle.holdsBack(event)) {
      // The rest stays queued behind it, in order.
      state_->heldBack = event;
      break;
    }
    ImGui_ImplSDL2_ProcessEvent(&event);
    if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) {
      // The backend takes the modifiers as they are once SDL has read every waiting
      // event, after a quick Ctrl+A's release too; the event's are those it came with.
      ImGuiIO& keys = ImGui::GetIO();
      const Uint16 mod = event.key.keysym.mod;
      keys.KeyShift = (mod & KMOD_SHIFT) != 0;
      keys.KeyCtrl = (mod & KMOD_CTRL) != 0;
      keys.KeyAlt = (mod & KMOD_ALT) != 0;
      keys.KeySuper = (mod & KMOD_GUI) != 0;
    }
    switch (event.type) {
      case SDL_QUIT: state_->closed = true; break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) state_->closed = true;
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          Screen::setSize(width(), height());
          // The first change after full screen is the way out of it, not the person's.
          if (!fullScreen() && !std::exchange(state_->leftFullScreen, false)) {
            SDL_GetWindowSize(state_->window, &state_->windowed.width, &state_->windowed.height);
          }
        }
        break;
      // A finger's own events below are the world's; the mouse SDL makes of them is
      // ImGui's alone, so that a tap presses a widget as a click does.
      case SDL_MOUSEBUTTONDOWN:
        // A press on a widget is the widget's; the rest is a tap on the world.
        if (event.button.button == SDL_BUTTON_LEFT && event.button.which != SDL_TOUCH_MOUSEID &&
            !overWidget(static_cast<float>(event.button.x), static_cast<float>(event.button.y))) {
          Input::pressPointer(enginePoint(state_->window, event.button.x, event.button.y));
        }
        break;
      case SDL_MOUSEBUTTONUP:
        if (event.button.button == SDL_BUTTON_LEFT && event.button.which != SDL_TOUCH_MOUSEID) Input::releasePointer();
        break;
      case SDL_MOUSEMOTION:
        if (event.motion.which != SDL_TOUCH_MOUSEID) {
          Input::movePointer(enginePoint(state_->window, event.motion.x, event.motion.y));
        }
        break;
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
      case SDL_FINGERUP: finger(event.tfinger); break;
      case SDL_KEYDOWN:
        if (event.key.repeat) break;
        if (event.key.keysym.sym == SDLK_ESCAPE) {
          if (passesOn(WindowKey::Escape)) Input::pressBackKey();
        } else if (event.key.keysym.sym == SDLK_F11) {
          toggleFullScreen();
        } else if (event.key.keysym.sym == SDLK_F12) {
          if (passesOn(WindowKey::F12) && !io.WantCaptureKeyboard) Input::pressKey(SDL_GetKeyName(SDLK_F12));
        } else if (!io.WantCaptureKeyboard) {
          Input::pressKey(SDL_GetKeyName(event.key.keysym.sym));
        }
        break;
      // Always let go, so that a key held when a text field took the keyboard stops.
      case SDL_KEYUP: Input::releaseKey(SDL_GetKeyName(event.key.keysym.sym)); break;
      default: break;
    }
  }
  Input::setShiftHeld((SDL_GetModState() & KMOD_SHIFT) != 0);
  return !state_->closed;
}

void Window::finger(const SDL_TouchFingerEvent& event) {
  // What SDL makes of the mouse is not a finger.
  if (event.touchId == SDL_MOUSE_TOUCHID) return;
  if (!state_->fingerSized) sizeForFingers();
  const glm::vec2 at = fingerPoint(state_->window, event);
  if (event.type == SDL_FINGERDOWN) {
    state_->taps.down(event.fingerId, at);
  } else if (event.type == SDL_FINGERMOTION) {
    state_->taps.move(event.fingerId, at);
  } else if (std::optional<glm::vec2> tap = state_->taps.up(event.fingerId, at); tap && !overWidget(tap->x, tap->y)) {
    // A tap on the world is a press and a release in one frame, as the game's taps are read.
    Input::pressPointer(enginePoint(state_->window, tap->x, tap->y));
    Input::releasePointer();
    return;
  }
  Input::movePointer(enginePoint(state_->window, at.x, at.y));
}

void Window::draw(bool busy, const std::string& notice, bool widgets) {
  SDL_GL_MakeCurrent(state_->window, state_->context);
  const int w = width(), h = height();
  state_->scene->draw(w, h);

  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  ImGui::NewFrame();
  drawSceneLabels(state_->scene->labels(), static_cast<float>(w), static_cast<float>(h));
  if (widgets) ui_.draw(state_->skin, {static_cast<float>(w), static_cast<float>(h)}, busy);
  state_->framePlace =
      drawOverlay(state_->overlay, static_cast<float>(w), static_cast<float>(h), notice, ui_.columns());
  ImGui::Render();
  glViewport(0, 0, w, h);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

void Window::presentStill(const std::string& notice, bool widgets) {
  draw(false, notice, widgets);
  SDL_GL_SwapWindow(state_->window);
  ui_.forgetPress();
}

void Window::present(bool busy, RgbaImage* capture) {
  draw(busy, {});
  const int w = width(), h = height();
  if (capture) {
    capture->width = w;
    capture->height = h;
    // Read before the swap, since the back buffer's contents are undefined after it.
    glReadBuffer(GL_BACK);
    capture->pixels = gl::readPixelsTopDown(w, h);
    // The picture as seen: opaque.
    for (std::size_t i = 3; i < capture->pixels.size(); i += 4) capture->pixels[i] = 255;
  }
  SDL_GL_SwapWindow(state_->window);
  // Comes last, so what a press changes in the game cannot alter the frame being drawn or
  // captured.
  ui_.act();
}

}  // namespace meridian::sdl
