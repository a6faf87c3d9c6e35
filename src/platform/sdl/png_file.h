#pragma once
// PNG files of RGBA pixels, through stb_image_write and stb_image.

#include <cstdint>
#include <string>
#include <vector>

namespace meridian::sdl {

struct RgbaImage {
  int width = 0;
  int height = 0;
  // Rows from the top, four bytes a pixel.
  std::vector<std::uint8_t> pixels;
};

// Throws std::runtime_error when the file cannot be written.
void writePng(const std::string& path, const RgbaImage& image);
// Throws std::runtime_error when the file cannot be read as an image.
RgbaImage readPng(const std::string& path);

}  // namespace meridian::sdl
