/*
 * Turns PNG or JPEG bytes into bottom-up RGBA pixels with libspng and TurboJPEG. The leading bytes
 * choose the decoder, whatever the source claims. Both decoders follow the same path: read the
 * header, pass its size through the shared limit check, allocate, then decode. Each creates its
 * own library handle and releases it on success and on reported errors alike, so calls share no
 * state. A failure comes back as text with an empty image.
 */
#include "platform/net/ImageDecoder.h"

#include <spng.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstring>

namespace pc {

namespace {

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// Ancillary PNG chunks (text, colour profiles) are kept out of memory past these. [Units: bytes]
constexpr size_t kPngChunkLimit = 16u * 1024u * 1024u;
// Limits the total for stored chunks, where the limit above applies to a single one.
constexpr size_t kPngChunkCacheLimit = 32u * 1024u * 1024u;

std::string SizeText(uint64_t width, uint64_t height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

// Empty when a picture of this size may be decoded.
std::string CheckSize(const char* format, uint64_t width, uint64_t height, const ImageLimits& limits) {
  // Refusing zero here also protects FlipRows, which needs at least one row.
  if (width == 0 || height == 0)
    return "Damaged " + std::string(format) + " image: it declares " + SizeText(width, height) + " pixels";
  // A negative limit is taken as 0 before the cast; cast directly, it would become a huge unsigned
  // number and let everything through.
  if (width > static_cast<uint64_t>(std::max(limits.maxWidth, 0)) ||
      height > static_cast<uint64_t>(std::max(limits.maxHeight, 0)))
    return std::string(format) + " image of " + SizeText(width, height) +
           " pixels is larger than the limit of " +
           SizeText(static_cast<uint64_t>(limits.maxWidth), static_cast<uint64_t>(limits.maxHeight));
  // Both sides fit in an int by now, so the 64-bit product cannot overflow. With the default
  // limits, 4096 x 4096 gives 16777216 pixels, exactly the maximum, and passes.
  if (width * height > limits.maxPixels)
    return std::string(format) + " image of " + SizeText(width, height) + " pixels has more than " +
           std::to_string(limits.maxPixels) + " pixels";
  return {};
}

// Swaps rows from the outside in through one spare row. With 5 rows it swaps 0 with 4 and 1 with
// 3, and row 2 stays put. Needs rows >= 1, because rows - 1 would wrap at zero.
void FlipRows(std::vector<uint8_t>& pixels, size_t rowBytes, size_t rows) {
  std::vector<uint8_t> swap(rowBytes);
  for (size_t top = 0, bottom = rows - 1; top < bottom; ++top, --bottom) {
    uint8_t* a = pixels.data() + top * rowBytes;
    uint8_t* b = pixels.data() + bottom * rowBytes;
    std::memcpy(swap.data(), a, rowBytes);
    std::memcpy(a, b, rowBytes);
    std::memcpy(b, swap.data(), rowBytes);
  }
}

ImageDecodeResult DecodePng(std::span<const uint8_t> bytes, const ImageLimits& limits) {
  ImageDecodeResult result;
  spng_ctx* ctx = spng_ctx_new(0);
  if (ctx == nullptr) {
    result.error = "PNG decoder could not start";
    return result;
  }
  // Ends every failure after the context exists: frees it and drops the pixels, so a half-decoded
  // picture never reaches the caller. The context must not be used afterwards.
  auto fail = [&](const std::string& text) {
    spng_ctx_free(ctx);
    result.image = {};
    result.error = text;
    return result;
  };
  // Has to be set before the first header read, since chunks are stored as the decoder meets them.
  spng_set_chunk_limits(ctx, kPngChunkLimit, kPngChunkCacheLimit);
  if (int r = spng_set_png_buffer(ctx, bytes.data(), bytes.size()); r != 0)
    return fail(std::string("Damaged PNG image: ") + spng_strerror(r));
  spng_ihdr ihdr{};
  if (int r = spng_get_ihdr(ctx, &ihdr); r != 0)
    return fail(std::string("Damaged PNG image: ") + spng_strerror(r));
  if (std::string size = CheckSize("PNG", ihdr.width, ihdr.height, limits); !size.empty()) return fail(size);
  size_t decodedSize = 0;
  if (int r = spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &decodedSize); r != 0)
    return fail(std::string("Damaged PNG image: ") + spng_strerror(r));
  const size_t rowBytes = static_cast<size_t>(ihdr.width) * 4;
  // FlipRows steps through the buffer by rowBytes, so the library's size must agree with width x 4
  // x height.
  if (decodedSize != rowBytes * ihdr.height) return fail("Damaged PNG image: unexpected decoded size");
  result.image.pixels.resize(decodedSize);
  // Whatever the file's colour type or bit depth, the output is 8-bit RGBA; the TRNS flag turns a
  // transparency chunk into alpha.
  if (int r =
          spng_decode_image(ctx, result.image.pixels.data(), decodedSize, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS);
      r != 0)
    return fail(std::string("Damaged PNG image: ") + spng_strerror(r));
  spng_ctx_free(ctx);
  result.image.width = static_cast<int>(ihdr.width);
  result.image.height = static_cast<int>(ihdr.height);
  // PNG rows arrive top first and are turned over here. The JPEG path gets the same order from a
  // decoder flag.
  FlipRows(result.image.pixels, rowBytes, ihdr.height);
  return result;
}

ImageDecodeResult DecodeJpeg(std::span<const uint8_t> bytes, const ImageLimits& limits) {
  ImageDecodeResult result;
  tjhandle handle = tjInitDecompress();
  if (handle == nullptr) {
    result.error = "JPEG decoder could not start";
    return result;
  }
  // The callers' error text is built before this runs, so tjGetErrorStr2 still has a live handle
  // to read from.
  auto fail = [&](const std::string& text) {
    tjDestroy(handle);
    result.image = {};
    result.error = text;
    return result;
  };
  int width = 0, height = 0, subsampling = 0, colorspace = 0;
  if (tjDecompressHeader3(handle, bytes.data(), static_cast<unsigned long>(bytes.size()), &width, &height,
                          &subsampling, &colorspace) != 0)
    return fail(std::string("Damaged JPEG image: ") + tjGetErrorStr2(handle));
  // The sizes are signed here; a negative one cast to uint64_t would be reported as an absurdly
  // large picture.
  if (width < 0 || height < 0) return fail("Damaged JPEG image: negative size");
  if (std::string size =
          CheckSize("JPEG", static_cast<uint64_t>(width), static_cast<uint64_t>(height), limits);
      !size.empty())
    return fail(size);
  result.image.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  // Warnings (a cut-short file) count as damage, and progressive files may not
  // make the decoder spin through endless scans.
  const int flags = TJFLAG_BOTTOMUP | TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS;
  // The 0 is the pitch and means tightly packed rows of width x 4 bytes, which matches the
  // buffer's size.
  if (tjDecompress2(handle, bytes.data(), static_cast<unsigned long>(bytes.size()),
                    result.image.pixels.data(), width, 0, height, TJPF_RGBA, flags) != 0)
    return fail(std::string("Damaged JPEG image: ") + tjGetErrorStr2(handle));
  tjDestroy(handle);
  result.image.width = width;
  result.image.height = height;
  return result;
}

}  // namespace

ImageFormat ImageDecoder::Detect(std::span<const uint8_t> bytes) {
  // The length test comes first, so short or empty input is never read past its end.
  if (bytes.size() >= sizeof kPngSignature &&
      std::memcmp(bytes.data(), kPngSignature, sizeof kPngSignature) == 0)
    return ImageFormat::Png;
  if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) return ImageFormat::Jpeg;
  return ImageFormat::Unknown;
}

ImageDecodeResult ImageDecoder::Decode(std::span<const uint8_t> bytes, const ImageLimits& limits) {
  switch (Detect(bytes)) {
    case ImageFormat::Png:
      return DecodePng(bytes, limits);
    case ImageFormat::Jpeg:
      return DecodeJpeg(bytes, limits);
    case ImageFormat::Unknown:
      break;
  }
  ImageDecodeResult result;
  result.error = bytes.empty() ? "Not a PNG or JPEG image: no bytes" : "Not a PNG or JPEG image";
  return result;
}

}  // namespace pc
