#include "platform/gl/offscreen_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <string>
#include <string_view>

#include "platform/gl/read_pixels.h"

// Must precede glcorearb.h, which declares the GL functions themselves only when this is defined.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

namespace meridian::gl {
namespace {

std::string eglErrorName(EGLint error) {
  switch (error) {
    case EGL_SUCCESS: return "EGL_SUCCESS";
    case EGL_NOT_INITIALIZED: return "EGL_NOT_INITIALIZED";
    case EGL_BAD_ACCESS: return "EGL_BAD_ACCESS";
    case EGL_BAD_ALLOC: return "EGL_BAD_ALLOC";
    case EGL_BAD_ATTRIBUTE: return "EGL_BAD_ATTRIBUTE";
    case EGL_BAD_CONFIG: return "EGL_BAD_CONFIG";
    case EGL_BAD_CONTEXT: return "EGL_BAD_CONTEXT";
    case EGL_BAD_DISPLAY: return "EGL_BAD_DISPLAY";
    case EGL_BAD_MATCH: return "EGL_BAD_MATCH";
    case EGL_BAD_PARAMETER: return "EGL_BAD_PARAMETER";
    case EGL_BAD_SURFACE: return "EGL_BAD_SURFACE";
    default: return "EGL error " + std::to_string(error);
  }
}

// eglGetError reports on this thread's latest EGL call, so fail has to come straight after the
// call that went wrong.
[[noreturn]] void fail(const std::string& what) {
  throw OffscreenContextError("no offscreen OpenGL context: " + what + " (" + eglErrorName(eglGetError()) + ")");
}

// Compares whole space-separated words, because a substring search would also accept a name that
// merely begins a longer one. A null list, as a failed query gives, holds nothing.
bool hasExtension(const char* list, std::string_view name) {
  if (!list) return false;
  std::string_view all(list);
  for (std::size_t at = 0; at < all.size();) {
    std::size_t end = all.find(' ', at);
    if (end == std::string_view::npos) end = all.size();
    if (all.substr(at, end - at) == name) return true;
    at = end + 1;
  }
  return false;
}

EGLDisplay openDisplay(bool& surfaceless) {
  // Client extensions are asked of no display; an EGL before 1.5 may answer nothing.
  const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  surfaceless = false;
  // A non-null address from eglGetProcAddress does not prove support, so the extension names are
  // checked first.
  if (hasExtension(client, "EGL_MESA_platform_surfaceless") && hasExtension(client, "EGL_EXT_platform_base")) {
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay) {
      EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
      if (display != EGL_NO_DISPLAY) {
        surfaceless = true;
        return display;
      }
    }
  }
  // surfaceless stays false on this path, which makes the constructor create a pbuffer.
  return eglGetDisplay(EGL_DEFAULT_DISPLAY);
}

}  // namespace

struct OffscreenContext::Egl {
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext context = EGL_NO_CONTEXT;
  EGLSurface surface = EGL_NO_SURFACE;

  // The display stays initialised for the process: the next context uses it again,
  // and terminating it would leave Mesa's allocations of each initialisation behind.
  ~Egl() {
    // Still unset when the constructor refused the size or found no display.
    if (display == EGL_NO_DISPLAY) return;
    // EGL puts off destroying a context or surface that is current, so both are released first.
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (surface != EGL_NO_SURFACE) eglDestroySurface(display, surface);
    if (context != EGL_NO_CONTEXT) eglDestroyContext(display, context);
  }
};

OffscreenContext::OffscreenContext(int width, int height)
    : egl_(std::make_unique<Egl>()), width_(width), height_(height) {
  if (width < 1 || height < 1) {
    throw OffscreenContextError("no offscreen OpenGL context: a framebuffer of " + std::to_string(width) + " x " +
                                std::to_string(height) + " pixels");
  }
  bool surfaceless = false;
  egl_->display = openDisplay(surfaceless);
  if (egl_->display == EGL_NO_DISPLAY) fail("no EGL display");
  EGLint major = 0, minor = 0;
  if (!eglInitialize(egl_->display, &major, &minor)) fail("the EGL display cannot be initialised");
  if (!eglBindAPI(EGL_OPENGL_API)) fail("EGL offers no desktop OpenGL");

  const char* extensions = eglQueryString(egl_->display, EGL_EXTENSIONS);
  const bool needsNoSurface = surfaceless && hasExtension(extensions, "EGL_KHR_surfaceless_context");
  const EGLint configAttributes[] = {EGL_SURFACE_TYPE,
                                     needsNoSurface ? 0 : EGL_PBUFFER_BIT,
                                     EGL_RENDERABLE_TYPE,
                                     EGL_OPENGL_BIT,
                                     EGL_RED_SIZE,
                                     8,
                                     EGL_GREEN_SIZE,
                                     8,
                                     EGL_BLUE_SIZE,
                                     8,
                                     EGL_NONE};
  EGLConfig config = nullptr;
  EGLint configs = 0;
  if (!eglChooseConfig(egl_->display, configAttributes, &config, 1, &configs) || configs < 1) {
    fail("no EGL configuration for desktop OpenGL");
  }
  const EGLint contextAttributes[] = {
      EGL_CONTEXT_MAJOR_VERSION,           3,       EGL_CONTEXT_MINOR_VERSION, 3, EGL_CONTEXT_OPENGL_PROFILE_MASK,
      EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
  egl_->context = eglCreateContext(egl_->display, config, EGL_NO_CONTEXT, contextAttributes);
  if (egl_->context == EGL_NO_CONTEXT) fail("no OpenGL 3.3 core context");
  if (!needsNoSurface) {
    // The framebuffer object is drawn into; the pbuffer only makes the context current.
    const EGLint surfaceAttributes[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
    egl_->surface = eglCreatePbufferSurface(egl_->display, config, surfaceAttributes);
    if (egl_->surface == EGL_NO_SURFACE) fail("no EGL pbuffer surface");
  }
  if (!eglMakeCurrent(egl_->display, egl_->surface, egl_->surface, egl_->context)) {
    fail("the OpenGL context cannot be made current");
  }

  glGenFramebuffers(1, &framebuffer_);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glGenRenderbuffers(1, &colorBuffer_);
  glBindRenderbuffer(GL_RENDERBUFFER, colorBuffer_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorBuffer_);
  glGenRenderbuffers(1, &depthBuffer_);
  glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthBuffer_);
  const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    throw OffscreenContextError("no offscreen OpenGL context: the framebuffer of " + std::to_string(width) + " x " +
                                std::to_string(height) + " pixels is incomplete (status " + std::to_string(status) +
                                ")");
  }
  glViewport(0, 0, width, height);
}

OffscreenContext::~OffscreenContext() {
  if (egl_->context != EGL_NO_CONTEXT && eglMakeCurrent(egl_->display, egl_->surface, egl_->surface, egl_->context)) {
    glDeleteRenderbuffers(1, &depthBuffer_);
    glDeleteRenderbuffers(1, &colorBuffer_);
    glDeleteFramebuffers(1, &framebuffer_);
  }
}

void OffscreenContext::makeCurrent() {
  if (!eglMakeCurrent(egl_->display, egl_->surface, egl_->surface, egl_->context)) {
    fail("the OpenGL context cannot be made current again");
  }
  // The context remembers its binding, but drawing code may have bound another framebuffer since.
  // The viewport is left as it was.
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
}

std::vector<std::uint8_t> OffscreenContext::readPixels() const {
  // Does not switch contexts: this one must already be current. The draw binding stays untouched.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
  return readPixelsTopDown(width_, height_);
}

}  // namespace meridian::gl
