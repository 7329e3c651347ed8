#pragma once

#include <string>

#include "platform/core/Component.h"

namespace pc {

// A debug panel for a test scene: each button calls one operation of the advert
// manager (AdManager::instance). No state; nothing happens when it is created or
// on any frame. Without a manager the buttons do nothing.
class AdTestPanel : public Component {
 public:
  // The scene SceneLoad() loads.
  std::string sceneToLoad;

  void LoadInterstitial();        // RequestInterstitial(false)
  void ShowInterstitial();        // ShowInterstitial()
  void LoadBanner();              // RequestBanner()
  void ShowBanner();              // ShowBannerAd()
  void HideBanner();              // HideBannerAd()
  void DestroyBanner();           // DestroyBannerAd()
  void ShowRewardedVideo();       // ShowRewardBasedVideo()
  void LoadRewardedBasedVideo();  // does nothing
  void SceneLoad();               // loads sceneToLoad
};

}  // namespace pc
