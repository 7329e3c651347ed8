#pragma once

#include <string_view>

#include "platform/core/Component.h"
#include "platform/ui/UIImage.h"

namespace pc {

// A promotion banner button: shows the image of one banner number of one set of
// the scene's IAS_Manager, swaps it when that set is refilled, and opens the
// banner's link when pressed. Sits on the button's object beside its UIImage.
class IAS_Handler : public Component {
 public:
  // The store's own link scheme, opened like http and https.
  static constexpr std::string_view kStoreScheme = "market://";

  // Banner number in its set, 1-based.
  int bannerID = 1;
  // true: a banner of the backscreen set; false: of the main set.
  bool backscreen_ad = false;
  // The button shows the current image of its banner.
  bool textureSet = false;
  // [Units: s] game time when the button last decided to reload its image.
  float LastUpdated = 0.0f;
  Ref<UIImage> TextureIas;

  void Awake() override;
  void Start() override;
  void Update() override;
  // Puts the banner's current image on the widget when its set is ready.
  void LoadTexture();
  // Bound to the button's press: opens the banner's link.
  void FncBtnPress();

  // http, https or the store's scheme, of printable characters without spaces.
  static bool IsOpenableLink(std::string_view link);
};

}  // namespace pc
