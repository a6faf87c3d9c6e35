// The offscreen context: its failures are reasons, not crashes.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "platform/gl/offscreen_context.h"

namespace meridian {
namespace {

TEST(OffscreenContextTest, WithoutAnEglDriverItFailsWithTheReason) {
  // A fresh process, so that the EGL loader finds no driver from its first call on.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent/egl_vendor.json", 1);
        try {
          gl::OffscreenContext context(8, 8);
          std::fputs("made a context", stderr);
        } catch (const gl::OffscreenContextError& e) {
          std::fputs(e.what(), stderr);
        }
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "no offscreen OpenGL context: .*EGL");
  EXPECT_THROW(gl::OffscreenContext(0, 8), gl::OffscreenContextError);
}

}  // namespace
}  // namespace meridian
