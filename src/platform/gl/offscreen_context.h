#pragma once
// An OpenGL 3.3 core context without a window, for tests and benchmarks: EGL on
// Mesa's surfaceless platform where it is offered (else the default display with a
// pbuffer), current on the thread that made it, drawing into a framebuffer object of
// a fixed size that stays bound.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

namespace meridian::gl {

// No context could be made; what() says which step failed and why.
class OffscreenContextError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class OffscreenContext {
 public:
  // Throws OffscreenContextError when there is no EGL display, no desktop OpenGL
  // 3.3 core context, or no complete framebuffer of that size.
  OffscreenContext(int width, int height);
  ~OffscreenContext();
  OffscreenContext(const OffscreenContext&) = delete;
  OffscreenContext& operator=(const OffscreenContext&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  // Makes the context current on this thread with its framebuffer bound.
  void makeCurrent();
  // The framebuffer's pixels as RGBA bytes, rows from the top down.
  std::vector<std::uint8_t> readPixels() const;

 private:
  struct Egl;
  std::unique_ptr<Egl> egl_;
  int width_;
  int height_;
  unsigned framebuffer_ = 0;
  unsigned colorBuffer_ = 0;
  unsigned depthBuffer_ = 0;
};

}  // namespace meridian::gl
