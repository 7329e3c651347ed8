// The PNG and JPEG decoder wrapper: any bytes, under the game's limits and under
// tight ones (so that a size check is reached by small inputs). A picture that
// decodes fits its limits and has exactly width × height × 4 bytes; one that does
// not has no pixels and a one-line error.

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/net/ImageDecoder.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  (void)pc::ImageDecoder::Detect(bytes);
  pc::ImageLimits tight;
  tight.maxWidth = 64;
  tight.maxHeight = 64;
  tight.maxPixels = 64 * 32;
  pc::ImageLimits game;
  game.maxWidth = 1024;
  game.maxHeight = 1024;
  game.maxPixels = 1024 * 1024;
  for (const pc::ImageLimits& limits : {tight, game}) {
    pc::ImageDecodeResult result = pc::ImageDecoder::Decode(bytes, limits);
    if (!result) {
      Check(result.image.pixels.empty() && result.error.find('\n') == std::string::npos);
      continue;
    }
    const pc::RgbaImage& image = result.image;
    Check(image.width >= 1 && image.height >= 1 && image.width <= limits.maxWidth &&
          image.height <= limits.maxHeight);
    Check(static_cast<uint64_t>(image.width) * static_cast<uint64_t>(image.height) <= limits.maxPixels);
    Check(image.pixels.size() == static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4);
  }
  return 0;
}
