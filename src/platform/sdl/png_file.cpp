/*
 * Writes and reads RGBA pictures through the stb libraries, turning their failures into
 * exceptions.
 */
#include "platform/sdl/png_file.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <memory>
#include <stdexcept>

namespace meridian::sdl {

void writePng(const std::string& path, const RgbaImage& image) {
  // stb takes a bare pointer and no length, so the sizes must agree first: 2 by 2 pixels need
  // exactly 16 bytes.
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4u) {
    throw std::runtime_error("no picture to write to " + path);
  }
  if (stbi_write_png(path.c_str(), image.width, image.height, 4, image.pixels.data(), image.width * 4) == 0) {
    throw std::runtime_error("cannot write " + path);
  }
}

RgbaImage readPng(const std::string& path) {
  RgbaImage image;
  int channels = 0;
  // Asking for 4 channels makes stb convert other formats to RGBA; channels receives the file's
  // own count.
  std::unique_ptr<stbi_uc, void (*)(void*)> data(stbi_load(path.c_str(), &image.width, &image.height, &channels, 4),
                                                 stbi_image_free);
  if (!data) throw std::runtime_error("cannot read " + path + ": " + stbi_failure_reason());
  image.pixels.assign(data.get(), data.get() + static_cast<std::size_t>(image.width) * image.height * 4u);
  return image;
}

}  // namespace meridian::sdl
