/*
 * Checks how graphics tier names are parsed and how the active tier is read and set.
 */
#include <gtest/gtest.h>

#include "platform/render/Graphics.h"

namespace pc {
namespace {

TEST(GraphicsTest, TierNamesFromSettingsAndTheCommandLine) {
  struct Case {
    const char* text;
    std::optional<GraphicsTier> tier;
  };
  const Case cases[] = {
      {"low", GraphicsTier::Tier1},
      {"LOW", GraphicsTier::Tier1},
      {"1", GraphicsTier::Tier1},
      {"medium", GraphicsTier::Tier2},
      {"tier2", GraphicsTier::Tier2},
      {"High", GraphicsTier::Tier3},
      {"3", GraphicsTier::Tier3},
      {"", std::nullopt},
      {"0", std::nullopt},
      {"ultra", std::nullopt},
  };
  // Case does not matter, and text numbers count from one while the enum counts from zero. "1" is
  // therefore Tier1 with value 0, and "0" names no tier.
  for (const Case& c : cases) EXPECT_EQ(Graphics::ParseTier(c.text), c.tier) << '"' << c.text << '"';
  EXPECT_EQ(static_cast<int>(GraphicsTier::Tier1), 0);  // the game tests the lowest tier as value 0
}

TEST(GraphicsTest, ActiveTierDefaultsToHighAndCanBeSet) {
  EXPECT_EQ(Graphics::activeTier(), GraphicsTier::Tier3);
  Graphics::SetActiveTier(GraphicsTier::Tier1);
  EXPECT_EQ(Graphics::activeTier(), GraphicsTier::Tier1);
  EXPECT_STREQ(Graphics::TierName(Graphics::activeTier()), "low");
  // The active tier is shared static state, so the default is put back for tests that expect it.
  Graphics::SetActiveTier(GraphicsTier::Tier3);
}

}  // namespace
}  // namespace pc
