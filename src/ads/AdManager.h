#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ads/BannerAdSizes.h"
#include "platform/core/Component.h"

namespace pc {

// The game's one advert component, between the scenes and the advertising SDK.
// It survives scene changes; a copy that arrives with a later scene removes itself
// when it wakes, so the first manager keeps its banner and loaded adverts.
//
// Not wired to an advert network yet: every operation is accepted and noted in
// requests(), nothing is loaded or shown, and IsInterstitialReady() is false. The
// scenes already call it at the moments the game asks for adverts.
class AdManager : public Component {
 public:
  static inline Ref<AdManager> instance;

  void Awake() override;

  // Replaces the current banner with one of that size at that place; with hide it
  // stays hidden until ShowBannerAd().
  void RequestBanner(BannerAdSizes size, AdPosition position, bool hide);
  void ShowBannerAd();
  void HideBannerAd();
  void DestroyBannerAd();

  // Replaces the current interstitial and starts loading it; showInstantly also shows it.
  void RequestInterstitial(bool showInstantly);
  virtual bool IsInterstitialReady() const;
  // Shows the current interstitial only if it has loaded.
  void ShowInterstitial();

  // Loads a rewarded video for a purpose ("Vehicle" or "Fuel").
  void RequestRewardedVideo(std::string_view videoFor);
  // Shows a loaded rewarded video, or asks for new ones and shows nothing.
  void ShowRewardBasedVideo();

  // What the game asked for, oldest first, one entry per call (e.g.
  // "RequestInterstitial(false)", "RequestRewardedVideo(Fuel)").
  const std::vector<std::string>& requests() const { return mRequests; }
  void ClearRequests() { mRequests.clear(); }

 private:
  std::vector<std::string> mRequests;
};

}  // namespace pc
