#pragma once
// Reading a drawn picture back from the GPU, for screenshots and tests.

#include <cstdint>
#include <vector>

namespace meridian::gl {

// The current read buffer's pixels from (0, 0) to (width, height) as RGBA bytes,
// rows from the top down.
std::vector<std::uint8_t> readPixelsTopDown(int width, int height);

}  // namespace meridian::gl
