/*
 * Encodes small PNG and JPEG pictures in memory, decodes them again and checks size, row order and
 * channel values. Decode has to return RGBA bytes with the bottom row first, the reverse of the
 * order the encoders take. The failure cases cut or damage such encoded strings or declare false
 * sizes, and expect an error text beside an empty image.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "TestImages.h"
#include "platform/net/ImageDecoder.h"

namespace pc {
namespace {

// Only a view, so the string must outlive the span. A temporary passed straight into Decode lasts
// until that statement ends, which is enough because the result holds its own pixels.
std::span<const uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Red, green, blue on the top row, white, black and half-clear grey below.
const std::vector<uint8_t> kSixPixels = {
    255, 0,   0,   255, 0, 255, 0, 255, 0,   0,   255, 255,  //
    255, 255, 255, 255, 0, 0,   0, 255, 128, 128, 128, 64,
};

TEST(ImageDecoderTest, PngDecodesToRgbaRowsFromTheBottomUp) {
  ImageDecodeResult result = ImageDecoder::Decode(Bytes(test::EncodePng(3, 2, kSixPixels)));
  ASSERT_TRUE(result) << result.error;
  EXPECT_EQ(result.image.width, 3);
  EXPECT_EQ(result.image.height, 2);
  const std::vector<uint8_t> bottomUp = {
      255, 255, 255, 255, 0, 0,   0, 255, 128, 128, 128, 64,  //
      255, 0,   0,   255, 0, 255, 0, 255, 0,   0,   255, 255,
  };
  EXPECT_EQ(result.image.pixels, bottomUp);
}

TEST(ImageDecoderTest, JpegDecodesToRgbaRowsFromTheBottomUp) {
  // Red over blue; the first row of the result is the bottom (blue) one.
  const std::string jpeg = test::EncodeJpeg(16, 16, test::TwoBands(16, 16, 0xFF0000FF, 0x0000FFFF));
  EXPECT_EQ(ImageDecoder::Detect(Bytes(jpeg)), ImageFormat::Jpeg);
  ImageDecodeResult result = ImageDecoder::Decode(Bytes(jpeg));
  ASSERT_TRUE(result) << result.error;
  ASSERT_EQ(result.image.width, 16);
  ASSERT_EQ(result.image.height, 16);
  ASSERT_EQ(result.image.pixels.size(), 16u * 16u * 4u);
  // JPEG is lossy, so the colours are held to ranges instead of exact values. Row 15 is the top
  // one and starts at byte 15 * 16 * 4 = 960. JPEG carries no alpha here, so the decoder has to
  // supply 255.
  const uint8_t* bottom = &result.image.pixels[0];
  const uint8_t* top = &result.image.pixels[(15 * 16) * 4];
  EXPECT_LT(bottom[0], 40);
  EXPECT_GT(bottom[2], 200);
  EXPECT_GT(top[0], 200);
  EXPECT_LT(top[2], 40);
  EXPECT_EQ(top[3], 255);
}

TEST(ImageDecoderTest, ImagesAtTheLimitsDecode) {
  ImageLimits limits;
  // 64 x 2 = 128 pixels meets each of the three limits exactly, so the limits are inclusive.
  limits.maxWidth = 64;
  limits.maxHeight = 2;
  limits.maxPixels = 128;
  const std::string png = test::EncodePng(64, 2, std::vector<uint8_t>(64 * 2 * 4, 7));
  ImageDecodeResult result = ImageDecoder::Decode(Bytes(png), limits);
  ASSERT_TRUE(result) << result.error;
  EXPECT_EQ(result.image.width, 64);
}

// Whatever arrives where a picture was expected: an error that says what was
// wrong, an empty image, and no attempt to allocate what a header claims.
TEST(ImageDecoderTest, HostileInputIsAnErrorNeverAPicture) {
  const std::string png = test::EncodePng(3, 2, kSixPixels);
  const std::string jpeg = test::EncodeJpeg(16, 16, test::TwoBands(16, 16, 0xFF0000FF, 0x0000FFFF));
  std::string badCrc = png;
  // A PNG ends with the 12-byte IEND chunk, and the 4 bytes ahead of it are the previous chunk's
  // CRC. This byte lies just before that CRC, which therefore no longer matches.
  badCrc[png.size() - 20] = static_cast<char>(badCrc[png.size() - 20] ^ 0x55);
  ImageLimits small;
  small.maxPixels = 5;

  struct Case {
    const char* name;
    std::string bytes;
    ImageLimits limits;
    const char* errorPart;
  };
  // Input with a valid signature must be reported as damaged, not as an unknown format. At four
  // bytes per pixel 100000 x 100000 would need 40 GB, so the size has to be turned down from the
  // header. The six-pixel PNG is one over the limit of 5.
  const Case cases[] = {
      {"nothing", "", {}, "Not a PNG or JPEG"},
      {"an HTML page", "<!DOCTYPE html><html><body>Not found</body></html>", {}, "Not a PNG or JPEG"},
      {"a GIF", "GIF89a\x01\x00\x01\x00\x00\x00\x00;", {}, "Not a PNG or JPEG"},
      {"a PNG signature alone", png.substr(0, 8), {}, "Damaged PNG"},
      {"a PNG cut in half", png.substr(0, png.size() / 2), {}, "Damaged PNG"},
      {"a PNG with a broken checksum", badCrc, {}, "Damaged PNG"},
      {"a PNG declaring 100000 x 100000", test::PngDeclaring(100000, 100000), {}, "100000 x 100000"},
      {"a PNG one pixel wider than allowed", test::PngDeclaring(4097, 1), {}, "4097 x 1 pixels is larger"},
      {"a PNG past the pixel count", png, small, "has more than 5 pixels"},
      {"a PNG of zero width", test::PngDeclaring(0, 10), {}, "PNG"},
      {"a JPEG start alone", jpeg.substr(0, 3), {}, "Damaged JPEG"},
      {"a JPEG cut short", jpeg.substr(0, jpeg.size() * 2 / 3), {}, "Damaged JPEG"},
      {"a JPEG declaring 60000 x 60000", test::JpegDeclaring(jpeg, 60000, 60000), {}, "60000 x 60000"},
      {"a JPEG declaring zero height", test::JpegDeclaring(jpeg, 16, 0), {}, "JPEG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageDecodeResult result = ImageDecoder::Decode(Bytes(c.bytes), c.limits);
    EXPECT_FALSE(result);
    EXPECT_NE(result.error.find(c.errorPart), std::string::npos) << result.error;
    EXPECT_EQ(result.image.width, 0);
    EXPECT_TRUE(result.image.pixels.empty());
  }
}

}  // namespace
}  // namespace pc
