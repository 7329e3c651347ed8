/*
 * Holds an RGBA8 picture in one contiguous buffer whose length is fixed when the sizes are clamped
 * at construction, so the accessors need only check x and y.
 */
#include "platform/ui/Texture2D.h"

#include <algorithm>

namespace pc {

Texture2D::Texture2D(int width, int height)
    : mWidth(std::clamp(width, 0, kMaxSide)), mHeight(std::clamp(height, 0, kMaxSide)) {
  mPixels.assign(static_cast<size_t>(mWidth) * static_cast<size_t>(mHeight) * 4u, 0);
}

bool Texture2D::SetPixels(std::vector<uint8_t> rgba) {
  if (rgba.size() != mPixels.size()) return false;
  mPixels = std::move(rgba);
  return true;
}

uint32_t Texture2D::GetPixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= mWidth || y >= mHeight) return 0;
  // Rows follow one another without padding: in a picture 10 wide, pixel (3, 2) is number 23 and
  // starts at byte 92.
  const uint8_t* p = &mPixels[(static_cast<size_t>(y) * mWidth + x) * 4u];
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

void Texture2D::SetPixel(int x, int y, uint32_t rgba) {
  if (x < 0 || y < 0 || x >= mWidth || y >= mHeight) return;
  uint8_t* p = &mPixels[(static_cast<size_t>(y) * mWidth + x) * 4u];
  p[0] = static_cast<uint8_t>(rgba >> 24);
  p[1] = static_cast<uint8_t>(rgba >> 16);
  p[2] = static_cast<uint8_t>(rgba >> 8);
  p[3] = static_cast<uint8_t>(rgba);
}

}  // namespace pc
