/*
 * Builds PNG and JPEG data in memory for tests, both real pictures and files whose headers declare
 * a size their data does not match. `EncodePng` and `EncodeJpeg` compress RGBA pixels, such as
 * those from `TwoBands`, through libspng and TurboJPEG. `PngDeclaring` puts a PNG together by hand
 * from `PngChunk`, `BigEndian` and `Crc32`, while `JpegDeclaring` patches an encoded JPEG.
 */
#pragma once

#include <spng.h>
#include <turbojpeg.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace pc::test {

// Pictures made by the tests themselves, so no image file comes from outside.
// `rgba` rows run from the top down, as the file formats store them.

inline std::string EncodePng(int width, int height, const std::vector<uint8_t>& rgba) {
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr ihdr{};
  ihdr.width = static_cast<uint32_t>(width);
  ihdr.height = static_cast<uint32_t>(height);
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  spng_set_ihdr(ctx, &ihdr);
  int error = spng_encode_image(ctx, rgba.data(), rgba.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
  size_t size = 0;
  // The finished buffer passes to the caller, so it outlives the context freed below and has to be
  // released with `free`.
  void* png = error == 0 ? spng_get_png_buffer(ctx, &size, &error) : nullptr;
  spng_ctx_free(ctx);
  if (png == nullptr) throw std::runtime_error("PNG encoding failed");
  std::string bytes(static_cast<const char*>(png), size);
  std::free(png);
  return bytes;
}

inline std::string EncodeJpeg(int width, int height, const std::vector<uint8_t>& rgba, int quality = 95) {
  tjhandle handle = tjInitCompress();
  // A null pointer with size zero lets TurboJPEG allocate the output itself, which is why `tjFree`
  // releases it.
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  // The pitch of 0 means tightly packed rows. No buffer length is passed, so `rgba` must hold at
  // least width × height × 4 bytes.
  int error =
      tjCompress2(handle, rgba.data(), width, 0, height, TJPF_RGBA, &jpeg, &size, TJSAMP_444, quality, 0);
  tjDestroy(handle);
  if (error != 0) throw std::runtime_error("JPEG encoding failed");
  std::string bytes(reinterpret_cast<const char*>(jpeg), size);
  tjFree(jpeg);
  return bytes;
}

// Every pixel of the top half one colour, of the bottom half another.
inline std::vector<uint8_t> TwoBands(int width, int height, uint32_t topRgba, uint32_t bottomRgba) {
  std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    // The division rounds down, so with an odd height the middle row goes to the bottom band: of 3
    // rows, 1 is top and 2 are bottom.
    uint32_t c = y < height / 2 ? topRgba : bottomRgba;
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
      // Red sits in the highest byte: 0xFF000080 is stored as FF, 00, 00, 80, a half-transparent
      // red.
      p[0] = static_cast<uint8_t>(c >> 24);
      p[1] = static_cast<uint8_t>(c >> 16);
      p[2] = static_cast<uint8_t>(c >> 8);
      p[3] = static_cast<uint8_t>(c);
    }
  }
  return rgba;
}

inline uint32_t Crc32(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    crc ^= b;
    // `0u - (crc & 1u)` is all ones when the low bit is set and zero otherwise, so the polynomial
    // is applied without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

inline std::string BigEndian(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

inline std::string PngChunk(const std::string& type, const std::string& data) {
  // The length counts the data alone, while the checksum covers type and data; an empty chunk has
  // length 0 but still carries a checksum.
  return BigEndian(static_cast<uint32_t>(data.size())) + type + data + BigEndian(Crc32(type + data));
}

// A well-formed PNG start that declares width × height pixels and holds almost no data.
inline std::string PngDeclaring(uint32_t width, uint32_t height) {
  // The explicit length is needed because the literal contains zero bytes, which would otherwise
  // end the string early.
  std::string ihdr = BigEndian(width) + BigEndian(height) + std::string("\x08\x06\x00\x00\x00", 5);
  return std::string("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", ihdr) +
         PngChunk("IDAT", std::string("\x78\x9c", 2)) + PngChunk("IEND", "");
}

// The JPEG with the size in its frame header replaced.
inline std::string JpegDeclaring(std::string jpeg, uint16_t width, uint16_t height) {
  // The search starts after the two-byte start marker, and the bound keeps the last write, at `i +
  // 8`, inside the string.
  for (size_t i = 2; i + 9 < jpeg.size(); ++i) {
    if (static_cast<uint8_t>(jpeg[i]) == 0xFF && static_cast<uint8_t>(jpeg[i + 1]) == 0xC0) {
      // Height comes before width in the frame header, each with its high byte first: 640 becomes
      // 02, 80.
      jpeg[i + 5] = static_cast<char>(height >> 8);
      jpeg[i + 6] = static_cast<char>(height);
      jpeg[i + 7] = static_cast<char>(width >> 8);
      jpeg[i + 8] = static_cast<char>(width);
      return jpeg;
    }
  }
  throw std::runtime_error("no frame header");
}

}  // namespace pc::test
