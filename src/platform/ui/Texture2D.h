#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pc {

// A picture in memory: width × height pixels, RGBA8, rows from the top. What an
// image widget shows when it shows a downloaded banner rather than a named sprite.
// Shared by handle (std::shared_ptr<Texture2D>) between caches and widgets.
class Texture2D {
 public:
  // Longest side we accept. [Units: px]
  static constexpr int kMaxSide = 8192;

  // A blank picture (every byte 0: transparent black). Sizes outside 0..kMaxSide
  // are clamped into it.
  Texture2D(int width, int height);

  int width() const { return mWidth; }
  int height() const { return mHeight; }
  // width × height × 4 bytes, R G B A per pixel.
  const std::vector<uint8_t>& pixels() const { return mPixels; }

  // Replaces every pixel. A buffer that is not width × height × 4 bytes is refused
  // (returns false and leaves the picture as it was).
  bool SetPixels(std::vector<uint8_t> rgba);
  // RGBA of one pixel packed as 0xRRGGBBAA; 0 outside the picture.
  uint32_t GetPixel(int x, int y) const;
  void SetPixel(int x, int y, uint32_t rgba);

  // Where the picture came from, for logs and dumps (a URL, a file, "placeholder").
  std::string name;

 private:
  int mWidth;
  int mHeight;
  std::vector<uint8_t> mPixels;
};

}  // namespace pc
