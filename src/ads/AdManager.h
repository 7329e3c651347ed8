#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ads/BannerAdSizes.h"
#include "platform/ads/AdNetwork.h"
#include "platform/core/Component.h"
#include "platform/math/Vector3.h"

namespace pc {

// The game's one advert component and the only place that talks to the advertising
// SDK (AdNetwork::Current() when it starts). It initialises the SDK, keeps one
// banner and one interstitial at a time, loads and shows the shared rewarded
// video, routes the reward by the stored flags "AdForCar" and "AdForFuel", and
// writes a log line for every advert event.
//
// It survives scene changes; a copy that arrives with a later scene removes itself
// when it wakes, so the first manager keeps its banner and loaded adverts.
//
// Main thread only. The SDK's events wait in its queue until Update() delivers
// them, so every handler runs on the main loop. While an interstitial or a
// rewarded video is open the game's sound is silenced (AudioListener::SetSilenced).
class AdManager : public Component {
 public:
  // The SDK's published test ids, used in test mode.
  static constexpr const char* kTestAppId = "tolvik-test-app";
  static constexpr const char* kTestBannerId = "tolvik-test-banner";
  static constexpr const char* kTestInterstitialId = "tolvik-test-interstitial";
  static constexpr const char* kTestRewardedId = "tolvik-test-rewarded";
  // Keys of the saved progress it reads (and, for a scene that is gone, writes).
  static constexpr const char* kAdForCar = "AdForCar";
  static constexpr const char* kAdForFuel = "AdForFuel";
  static constexpr const char* kTotalVideosWatched = "TotalVideosWatched";
  static constexpr size_t kMaxRequests = 1000;

  static inline Ref<AdManager> instance;

  // Authored settings (the scene sets them; the manager's code assigns none).
  std::string ANDROID_AppId;
  std::string ANDROID_BannerId;
  std::string ANDROID_InterstitialId;
  std::string ANDROID_RewardedId_Fuel;
  std::string ANDROID_RewardedId_Vehicle;
  // The same for the other mobile platform; nothing reads them.
  std::string IOS_AppId;
  std::string IOS_BannerId;
  std::string IOS_InterstitialId;
  std::string IOS_RewardedId;
  BannerAdSizes bannerAdsize = BannerAdSizes::StandardBanner_320x50;
  AdPosition bannerAdPosition = AdPosition::Top;
  bool loadBannerInStart = false;
  // Every request but the custom-size banner uses the test ids below.
  bool testAds = false;
  std::string testAppId = kTestAppId;
  std::string testBannerId = kTestBannerId;
  std::string testInterstitialId = kTestInterstitialId;
  std::string testRewardedId = kTestRewardedId;

  // Run-time state. A released banner stays in bannerView until the next request.
  std::shared_ptr<BannerView> bannerView;
  std::shared_ptr<InterstitialAd> interstitial;
  RewardBasedVideoAd* rewardBasedVideo = nullptr;  // the SDK's; valid while its network lives
  std::string adUnitId;

  void Awake() override;
  void Start() override;
  // Delivers the SDK's queued events to the handlers.
  void Update() override;
  void OnDestroy() override;

  // The plain request: bannerAdsize at bannerAdPosition.
  void RequestBanner();
  // [Units: px] width and height, x and y from the top-left; each cut toward zero.
  // Always the build's banner id, in test mode too.
  void RequestBanner(Vector2 custom_BannerSize, Vector2 custom_BannerPos);
  // Replaces the current banner with one of that size at that place; with hide it
  // stays hidden until ShowBannerAd().
  void RequestBanner(BannerAdSizes size, AdPosition position, bool hide);
  void ShowBannerAd();
  void HideBannerAd();
  // Releases the banner; later shows and hides go to the released one and show nothing.
  void DestroyBannerAd();

  // Replaces the current interstitial and starts loading it; showInstantly also
  // asks the SDK to show it at once, before it has loaded.
  void RequestInterstitial(bool showInstantly);
  virtual bool IsInterstitialReady() const;
  // Shows the current interstitial only if it has loaded.
  void ShowInterstitial();

  // Loads the shared rewarded video with the unit of the purpose ("Vehicle",
  // "Fuel"; any other word keeps the unit of the request before).
  void RequestRewardedVideo(std::string_view videoFor);
  // Shows a loaded rewarded video, or asks for "Vehicle" and "Fuel" ones and shows nothing.
  void ShowRewardBasedVideo();

  // The SDK's events.
  void HandleAdLoaded();
  void HandleAdFailedToLoad(const AdFailedToLoadEventArgs& args);
  void HandleAdOpened();
  void HandleAdClosed();
  void HandleAdLeftApplication();
  void HandleInterstitialLoaded();
  void HandleInterstitialFailedToLoad(const AdFailedToLoadEventArgs& args);
  void HandleInterstitialOpened();
  void HandleInterstitialClosed();
  void HandleInterstitialLeftApplication();
  void HandleRewardBasedVideoLoaded();
  void HandleRewardBasedVideoFailedToLoad(const AdFailedToLoadEventArgs& args);
  void HandleRewardBasedVideoOpened();
  void HandleRewardBasedVideoStarted();
  // Routes the reward by "AdForCar" (first) and "AdForFuel"; pays once per video.
  void HandleRewardBasedVideoRewarded(const Reward& reward);
  void HandleRewardBasedVideoClosed();
  void HandleRewardBasedVideoLeftApplication();

  // What the game asked the manager for, oldest first, one entry per call of a
  // public operation from outside (the manager's own start-up and the requests an
  // operation makes inside are not listed), e.g. "RequestInterstitial(false)",
  // "RequestBanner(2,6,true)", "RequestRewardedVideo(Fuel)".
  const std::vector<std::string>& requests() const { return mRequests; }
  void ClearRequests() { mRequests.clear(); }

  // Rewards: paid to a live controller, counted for a controller whose scene is
  // not loaded, and repeats of one video's reward that were dropped.
  int rewardsPaid() const { return mRewardsPaid; }
  int rewardsCountedWithoutScene() const { return mRewardsCounted; }
  int repeatedRewardsDropped() const { return mRepeatedRewards; }
  bool silencing() const { return mInterstitialOpen || mVideoOpen; }
  // The SDK this manager talks to (the current one when it started).
  AdNetwork& network();

  // The manager's operations by name, for scenarios ("AdManager.ShowRewardBasedVideo()"),
  // and "AdSdk.Raise(video rewarded)", which raises an event on a scripted SDK.
  static void RegisterOperations();

 private:
  class Call;
  void Record(std::string request);
  void ReplaceBanner(std::shared_ptr<BannerView> banner);
  void AttachBannerHandlers(BannerView& banner);
  void RegisterRewardEvents();
  // The start-up, once: on the first frame, or earlier when a controller that
  // started first already asks for an advert, so the SDK is never asked before
  // it was initialised.
  void StartUp();
  void PayReward(bool forCar);
  void UpdateSilence();

  std::shared_ptr<AdNetwork> mNetwork;
  std::vector<std::string> mRequests;
  int mDepth = 0;  // > 0 inside an operation: nested calls are not listed
  bool mStarted = false;
  bool mInterstitialOpen = false;
  bool mVideoOpen = false;
  bool mSilenced = false;
  bool mRewardPaidThisShow = false;
  int mRewardsPaid = 0;
  int mRewardsCounted = 0;
  int mRepeatedRewards = 0;
};

}  // namespace pc
