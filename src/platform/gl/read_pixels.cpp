/*
 * Reads the picture with glReadPixels, then flips it in place by swapping rows from the outside
 * in.
 */
#include "platform/gl/read_pixels.h"

#include <algorithm>
#include <cstddef>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

namespace meridian::gl {

std::vector<std::uint8_t> readPixelsTopDown(int width, int height) {
  const auto rowBytes = static_cast<std::size_t>(std::max(width, 0)) * 4;
  const auto rows = static_cast<std::size_t>(std::max(height, 0));
  std::vector<std::uint8_t> pixels(rowBytes * rows);
  // Also keeps rows - 1 below from wrapping round when there are no rows.
  if (pixels.empty()) return pixels;
  // Rows must be unpadded: at an alignment of 8, three pixels would take 16 bytes, not 12, and
  // overrun the vector.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  // OpenGL's first row is the bottom one.
  for (std::size_t top = 0, bottom = rows - 1; top < bottom; ++top, --bottom) {
    std::swap_ranges(pixels.begin() + static_cast<std::ptrdiff_t>(top * rowBytes),
                     pixels.begin() + static_cast<std::ptrdiff_t>((top + 1) * rowBytes),
                     pixels.begin() + static_cast<std::ptrdiff_t>(bottom * rowBytes));
  }
  return pixels;
}

}  // namespace meridian::gl
