#pragma once

#include "platform/ads/AdTypes.h"

namespace pc {

// Banner sizes the advert manager can ask for; the names carry the size in
// device-independent pixels. SmartBanner is sized to the screen.
enum class BannerAdSizes {
  StandardBanner_320x50 = 0,
  LargeBanner_320x100 = 1,
  IABMediumRectangle_300x250 = 2,
  IABBanner_468x60 = 3,
  Leaderboard_728x90 = 4,
  SmartBanner = 5,
};

// The SDK's banner of that size.
AdSize ToAdSize(BannerAdSizes size);

}  // namespace pc
