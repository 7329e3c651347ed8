/*
 * Stores an image as four bytes per texel, row after row, and keeps the buffer at exactly width ×
 * height × 4 bytes. Create reports a bad size or byte count as an error text, whereas the
 * constructor falls back to an empty texture. Successful writes raise the version that tells a
 * backend to upload again.
 */
#include "platform/render/Texture2D.h"

#include <algorithm>

namespace pc {

namespace {

bool SizeOk(int width, int height) {
  return width >= 1 && height >= 1 && width <= Texture2D::kMaxSize && height <= Texture2D::kMaxSize;
}

}  // namespace

Texture2D::Texture2D(int width, int height) {
  if (!SizeOk(width, height)) return;
  mWidth = width;
  mHeight = height;
  mPixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
}

TextureResult Texture2D::Create(int width, int height, std::vector<uint8_t> rgba) {
  if (!SizeOk(width, height))
    return {nullptr, "texture size " + std::to_string(width) + "x" + std::to_string(height) +
                         " is outside 1.." + std::to_string(kMaxSize)};
  auto texture = std::make_shared<Texture2D>(width, height);
  // Empty pixel data counts as not given: the texture stays transparent black at version 0.
  if (!rgba.empty()) {
    RenderDataResult r = texture->SetPixels(std::move(rgba));
    if (!r) return {nullptr, r.error};
  }
  return {texture, {}};
}

RenderDataResult Texture2D::SetPixels(std::vector<uint8_t> rgba) {
  if (rgba.size() != mPixels.size())
    return {"texture '" + mName + "' is " + std::to_string(mWidth) + "x" + std::to_string(mHeight) +
            " and needs " + std::to_string(mPixels.size()) + " bytes, got " + std::to_string(rgba.size())};
  mPixels = std::move(rgba);
  // Reached only once the size has matched, so a refused call causes no new upload.
  ++mVersion;
  return {};
}

Color32 Texture2D::GetPixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= mWidth || y >= mHeight) return {0, 0, 0, 0};
  // In a texture 4 wide, texel (1, 2) starts at byte (2 × 4 + 1) × 4 = 36.
  const uint8_t* p =
      &mPixels[(static_cast<size_t>(y) * static_cast<size_t>(mWidth) + static_cast<size_t>(x)) * 4];
  return {p[0], p[1], p[2], p[3]};
}

void Texture2D::SetPixel(int x, int y, Color32 c) {
  if (x < 0 || y < 0 || x >= mWidth || y >= mHeight) return;
  uint8_t* p = &mPixels[(static_cast<size_t>(y) * static_cast<size_t>(mWidth) + static_cast<size_t>(x)) * 4];
  p[0] = c.r;
  p[1] = c.g;
  p[2] = c.b;
  p[3] = c.a;
  ++mVersion;
}

void Texture2D::Fill(Color32 c) {
  // Adding 3 to the index, not subtracting it from the unsigned size, keeps an empty texture from
  // wrapping around; the loop then does nothing.
  for (size_t i = 0; i + 3 < mPixels.size(); i += 4) {
    mPixels[i] = c.r;
    mPixels[i + 1] = c.g;
    mPixels[i + 2] = c.b;
    mPixels[i + 3] = c.a;
  }
  ++mVersion;
}

}  // namespace pc
