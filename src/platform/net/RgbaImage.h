#pragma once

#include <cstdint>
#include <vector>

namespace pc {

// A decoded picture: 8-bit red, green, blue and alpha per pixel, rows from the
// bottom up, the layout Texture2D keeps, so a texture takes the pixels as they are
// (Texture2D::Create(image.width, image.height, std::move(image.pixels))).
struct RgbaImage {
  int width = 0;                // [Units: px]
  int height = 0;               // [Units: px]
  std::vector<uint8_t> pixels;  // width × height × 4 bytes
};

}  // namespace pc
