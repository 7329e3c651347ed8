#pragma once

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

// Where an anchored banner sits on the screen, in the advertising SDK's order (0..6).
enum class AdPosition {
  Top = 0,
  Bottom = 1,
  TopLeft = 2,
  TopRight = 3,
  BottomLeft = 4,
  BottomRight = 5,
  Center = 6,
};

}  // namespace pc
