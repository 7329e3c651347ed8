/*
 * Checks the size, pixel access and limits of a CPU-side picture, with no window or renderer
 * involved.
 */
#include <gtest/gtest.h>

#include "platform/ui/Texture2D.h"

namespace pc {
namespace {

TEST(Texture2DTest, ABlankPictureHasItsSizeAndTransparentPixels) {
  Texture2D t(100, 50);
  EXPECT_EQ(t.width(), 100);
  EXPECT_EQ(t.height(), 50);
  EXPECT_EQ(t.pixels().size(), 100u * 50u * 4u);
  EXPECT_EQ(t.GetPixel(99, 49), 0u);
  t.SetPixel(3, 2, 0x11223344u);
  EXPECT_EQ(t.GetPixel(3, 2), 0x11223344u);
  // Rows follow one another with four bytes per pixel, so (3, 2) starts at byte 812. The highest
  // byte of the value comes first.
  EXPECT_EQ(t.pixels()[(2 * 100 + 3) * 4], 0x11);
  EXPECT_EQ(t.GetPixel(100, 0), 0u) << "outside reads 0";
  t.SetPixel(-1, 0, 0xFFFFFFFFu);  // ignored
}

TEST(Texture2DTest, PixelsOfTheWrongSizeAreRefusedAndTheOldPictureKept) {
  Texture2D t(2, 2);
  ASSERT_TRUE(t.SetPixels(std::vector<uint8_t>(16, 0xAB)));
  // A 2 x 2 picture needs exactly 16 bytes.
  EXPECT_FALSE(t.SetPixels(std::vector<uint8_t>(15, 0x01)));
  EXPECT_EQ(t.GetPixel(1, 1), 0xABABABABu);
}

TEST(Texture2DTest, SizesOutsideTheLimitsAreClamped) {
  Texture2D negative(-5, 10);
  EXPECT_EQ(negative.width(), 0);
  EXPECT_TRUE(negative.pixels().empty());
  Texture2D huge(Texture2D::kMaxSide * 4, 1);
  EXPECT_EQ(huge.width(), Texture2D::kMaxSide);
}

}  // namespace
}  // namespace pc
