#include "ads/AdManager.h"

#include "platform/core/Engine.h"

namespace pc {

void AdManager::Awake() {
  if (instance && instance.get() != this) {
    Destroy(owner());
    return;
  }
  instance = this;
  if (!owner().node().parent()) SceneManager::Get().DontDestroyOnLoad(owner());
}

void AdManager::RequestBanner(BannerAdSizes size, AdPosition position, bool hide) {
  mRequests.push_back("RequestBanner(" + std::to_string(static_cast<int>(size)) + "," +
                      std::to_string(static_cast<int>(position)) + "," + (hide ? "true" : "false") + ")");
}

void AdManager::ShowBannerAd() {
  mRequests.emplace_back("ShowBannerAd()");
}

void AdManager::HideBannerAd() {
  mRequests.emplace_back("HideBannerAd()");
}

void AdManager::DestroyBannerAd() {
  mRequests.emplace_back("DestroyBannerAd()");
}

void AdManager::RequestInterstitial(bool showInstantly) {
  mRequests.push_back(std::string("RequestInterstitial(") + (showInstantly ? "true" : "false") + ")");
}

bool AdManager::IsInterstitialReady() const {
  return false;
}

void AdManager::ShowInterstitial() {
  mRequests.emplace_back("ShowInterstitial()");
}

void AdManager::RequestRewardedVideo(std::string_view videoFor) {
  mRequests.push_back("RequestRewardedVideo(" + std::string(videoFor) + ")");
}

void AdManager::ShowRewardBasedVideo() {
  mRequests.emplace_back("ShowRewardBasedVideo()");
}

}  // namespace pc
