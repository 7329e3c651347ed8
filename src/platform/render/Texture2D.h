#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/render/Color.h"
#include "platform/render/RenderDataResult.h"

namespace pc {

enum class FilterMode { Point, Bilinear, Trilinear };
enum class TextureWrapMode { Repeat, Clamp };

class Texture2D;

struct TextureResult {
  std::shared_ptr<Texture2D> texture;  // null on failure
  std::string error;
  explicit operator bool() const { return texture != nullptr; }
};

// An RGBA8 image, rows from the bottom up, shared by reference between
// materials and widgets (std::shared_ptr<Texture2D>). version() moves on
// every pixel change so a drawing backend knows when to upload again.
class Texture2D {
 public:
  static constexpr int kMaxSize = 4096;  // [Units: texels] per side

  // A transparent black texture; a size outside [1, kMaxSize] gives an empty 0×0 texture.
  Texture2D(int width, int height);

  // Checked creation: sizes in [1, kMaxSize] and, when given, exactly
  // width × height × 4 bytes of pixels. Never throws.
  static TextureResult Create(int width, int height, std::vector<uint8_t> rgba = {});

  int width() const { return mWidth; }
  int height() const { return mHeight; }
  const std::vector<uint8_t>& pixels() const { return mPixels; }
  // Replaces every pixel; refused (texture unchanged) unless the size matches.
  RenderDataResult SetPixels(std::vector<uint8_t> rgba);
  // Out-of-range coordinates read clear and write nothing.
  Color32 GetPixel(int x, int y) const;
  void SetPixel(int x, int y, Color32 c);
  void Fill(Color32 c);

  const std::string& name() const { return mName; }
  void SetName(std::string name) { mName = std::move(name); }
  FilterMode filterMode = FilterMode::Bilinear;
  TextureWrapMode wrapMode = TextureWrapMode::Repeat;
  uint32_t version() const { return mVersion; }

 private:
  int mWidth = 0;
  int mHeight = 0;
  std::vector<uint8_t> mPixels;
  std::string mName;
  uint32_t mVersion = 0;
};

}  // namespace pc
