/*
 * Checks the pixel buffer, encodes it to PNG in memory with libspng, then writes a neighbouring
 * ".part" file and renames it to the target, so the target name never shows a half-written
 * picture.
 */
#include "platform/render/gl/internal/PngWriter.h"

#include <spng.h>

#include <cstdio>
#include <memory>

namespace pc::gl {

std::string PngWriter::WriteRgba(const std::string& path, int width, int height,
                                 const std::vector<uint8_t>& rgba) {
  // Widening each factor before multiplying keeps a large picture from overflowing int; 2 by 3
  // pixels need exactly 24 bytes.
  if (width <= 0 || height <= 0 ||
      rgba.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4u)
    return "no picture to write";
  std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(SPNG_CTX_ENCODER), &spng_ctx_free);
  if (!ctx) return "out of memory";
  spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr ihdr{};
  ihdr.width = static_cast<uint32_t>(width);
  ihdr.height = static_cast<uint32_t>(height);
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  spng_set_ihdr(ctx.get(), &ihdr);
  int err = spng_encode_image(ctx.get(), rgba.data(), rgba.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
  if (err) return std::string("could not encode the picture: ") + spng_strerror(err);
  size_t length = 0;
  void* buffer = spng_get_png_buffer(ctx.get(), &length, &err);
  if (!buffer) return std::string("could not encode the picture: ") + spng_strerror(err);
  // libspng leaves the finished buffer to the caller, to be released with free; the owner covers
  // every return below.
  std::unique_ptr<void, decltype(&free)> owned(buffer, &free);

  const std::string temp = path + ".part";
  FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) return "could not open " + temp + " for writing";
  bool ok = std::fwrite(buffer, 1, length, f) == length;
  // Buffered bytes may reach the disk only at fclose, so its result counts too; it stands first so
  // that the handle is closed even after a short write.
  ok = (std::fclose(f) == 0) && ok;
  if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    return "could not write " + path;
  }
  return {};
}

}  // namespace pc::gl
