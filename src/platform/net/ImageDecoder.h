#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/net/RgbaImage.h"

namespace pc {

// How large a picture from outside may be. The declared size is checked against
// these before any pixel memory is taken, so a small file that claims to be huge
// costs nothing.
struct ImageLimits {
  int maxWidth = 4096;                         // [Units: px] [Limit: >= 1]
  int maxHeight = 4096;                        // [Units: px] [Limit: >= 1]
  uint64_t maxPixels = uint64_t{4096} * 4096;  // width × height [Limit: >= 1]
};

enum class ImageFormat { Unknown, Png, Jpeg };

struct ImageDecodeResult {
  RgbaImage image;    // empty on failure
  std::string error;  // one line; empty when the image decoded
  bool ok() const { return error.empty(); }
  explicit operator bool() const { return ok(); }
};

// Decodes a PNG or a JPEG from bytes nobody vouches for (downloads, cache files).
// Anything else (an HTML error page, a GIF, a truncated or damaged file, a size
// past `limits`) is an error, never a crash or a partial picture. Any thread.
class ImageDecoder {
 public:
  // Told apart by their signatures, not by a name or a declared content type.
  static ImageFormat Detect(std::span<const uint8_t> bytes);
  static ImageDecodeResult Decode(std::span<const uint8_t> bytes, const ImageLimits& limits = {});
};

}  // namespace pc
