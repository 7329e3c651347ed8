#pragma once

#include <string>

#include "platform/net/RgbaImage.h"

namespace pc {

// The shapes of a house advert.
enum class HouseAdFormat {
  Banner,     // a wide strip, 640 × 100 px (the 320 × 50 banner at twice the density)
  Rectangle,  // 600 × 500 px (the 300 × 250 medium rectangle)
  FullScreen  // 1280 × 720 px (interstitials and videos)
};

// The house adverts of the local advert network: posters of the publisher's other
// games, drawn from shapes and colours (no lettering, so they need no font). The
// same drawing makes the shipped PNGs in assets/ads/ (tools/adart) and stands in
// for them when the folder is missing.
class HouseAdArt {
 public:
  static constexpr int kTitles = 3;

  // "harbour-tug", "sky-courier", "gem-mine"; `title` wraps around.
  static const char* TitleName(int title);
  static void SizeOf(HouseAdFormat format, int& width, int& height);
  // "harbour-tug_banner.png", "…_rect.png", "…_full.png".
  static std::string FileName(int title, HouseAdFormat format);
  // The poster at the format's size, rows bottom-up as Texture2D keeps them.
  static RgbaImage Draw(int title, HouseAdFormat format);
  // The title's hero alone (the boat, the plane, the cart) on a clear background,
  // 320 × 200 px: the rewarded video moves it across the poster.
  static RgbaImage DrawHero(int title);
  // The full-screen poster's scenery alone, without its hero and its play button:
  // what the rewarded video's hero crosses.
  static RgbaImage DrawVideoBackdrop(int title);
};

}  // namespace pc
