/*
 * Passes button presses on to the advert manager, looked up afresh through AdManager::instance at
 * each press so that no pointer outlives it here. Scene loading goes straight to SceneManager and
 * works without an advert manager.
 */
#include "ads/AdTestPanel.h"

#include "ads/AdManager.h"
#include "platform/core/Engine.h"

namespace pc {

void AdTestPanel::LoadInterstitial() {
  // False only loads the advert; ShowInterstitial() shows it later.
  if (AdManager* m = AdManager::instance.get()) m->RequestInterstitial(false);
}

void AdTestPanel::ShowInterstitial() {
  if (AdManager* m = AdManager::instance.get()) m->ShowInterstitial();
}

void AdTestPanel::LoadBanner() {
  if (AdManager* m = AdManager::instance.get()) m->RequestBanner();
}

void AdTestPanel::ShowBanner() {
  if (AdManager* m = AdManager::instance.get()) m->ShowBannerAd();
}

void AdTestPanel::HideBanner() {
  if (AdManager* m = AdManager::instance.get()) m->HideBannerAd();
}

void AdTestPanel::DestroyBanner() {
  if (AdManager* m = AdManager::instance.get()) m->DestroyBannerAd();
}

void AdTestPanel::ShowRewardedVideo() {
  if (AdManager* m = AdManager::instance.get()) m->ShowRewardBasedVideo();
}

void AdTestPanel::LoadRewardedBasedVideo() {}

void AdTestPanel::SceneLoad() {
  SceneManager::Get().LoadScene(sceneToLoad);
}

}  // namespace pc
