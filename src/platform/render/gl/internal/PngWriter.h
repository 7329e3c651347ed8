#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pc::gl {

// Writes RGBA8 pixels, rows from the top, as a PNG file. Returns an empty
// string on success, otherwise what went wrong; a failed write leaves no file.
class PngWriter {
 public:
  static std::string WriteRgba(const std::string& path, int width, int height,
                               const std::vector<uint8_t>& rgba);
};

}  // namespace pc::gl
