/*
 * Checks that textures refuse bad sizes and byte counts with an error text, and that pixel access
 * and the version counter behave at the edges.
 */
#include <gtest/gtest.h>

#include "platform/render/Texture2D.h"

namespace pc {
namespace {

TEST(Texture2DTest, CreateRefusesBadSizesAndPixelCountsWithAReason) {
  struct Case {
    int width, height;
    size_t bytes;
  };
  // Zero width, negative height, a side one over the limit, and 15 bytes where 2 x 2 texels of 4
  // bytes need 16.
  for (Case c : {Case{0, 4, 0}, Case{4, -1, 0}, Case{Texture2D::kMaxSize + 1, 1, 0}, Case{2, 2, 15}}) {
    TextureResult r = Texture2D::Create(c.width, c.height, std::vector<uint8_t>(c.bytes, 7));
    EXPECT_FALSE(r) << c.width << "x" << c.height;
    EXPECT_FALSE(r.error.empty());
  }
  TextureResult ok = Texture2D::Create(2, 2, std::vector<uint8_t>(16, 9));
  ASSERT_TRUE(ok) << ok.error;
  EXPECT_EQ(ok.texture->GetPixel(1, 1), (Color32{9, 9, 9, 9}));
  EXPECT_EQ(ok.texture->GetPixel(2, 0), (Color32{0, 0, 0, 0}));  // outside reads clear

  const uint32_t version = ok.texture->version();
  // A refused upload must leave the version as it was. Only a real change, such as SetPixel below,
  // raises it.
  EXPECT_FALSE(ok.texture->SetPixels(std::vector<uint8_t>(3)));
  EXPECT_EQ(ok.texture->version(), version);
  ok.texture->SetPixel(0, 1, Color32::From({1, 0, 0, 1}));
  EXPECT_EQ(ok.texture->pixels()[8], 255);  // row 1 starts after the 2 texels of row 0
  EXPECT_GT(ok.texture->version(), version);
}

}  // namespace
}  // namespace pc
