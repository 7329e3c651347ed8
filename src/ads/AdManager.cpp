/*
 * Runs the game's banner, interstitial and rewarded video adverts over an AdNetwork. The request,
 * show, hide and destroy operations each open a Call, which lists the outermost request and starts
 * the network up on first use. Update then asks the network to deliver its events, and these come
 * back through handlers that hold a Ref to the manager. Opened and closed events set two flags
 * that are merged into one audio silence. A reward event is paid at most once per show, to the car
 * or the fuel side according to flags in the key-value store.
 */
#include "ads/AdManager.h"

#include <cmath>
#include <limits>
#include <sstream>

#include "ads/AdRewardTargets.h"
#include "platform/ads/LocalAdNetwork.h"
#include "platform/ads/ScriptedAdNetwork.h"
#include "platform/audio/AudioListener.h"
#include "platform/core/Engine.h"
#include "platform/store/KeyValueStore.h"

namespace pc {

// One call of a public operation. Only the outermost call is listed in requests():
// the requests an operation makes itself, and the start-up's, are not.
class AdManager::Call {
 public:
  // The depth goes up before StartUp runs, so the banner and video requests made by StartUp see a
  // depth above 0 and stay off the list.
  Call(AdManager& manager, std::string request) : mManager(manager) {
    // The depth is raised even for an empty request, because the left side of && is evaluated
    // first; Start relies on this to keep the start-up's own requests unlisted.
    if (mManager.mDepth++ == 0 && !request.empty()) mManager.Record(std::move(request));
    mManager.StartUp();
  }
  // Matches the increment in the constructor, so a Call must be a named local that lives until its
  // operation returns.
  ~Call() { --mManager.mDepth; }
  // A copy would lower the depth a second time without having raised it.
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;

 private:
  AdManager& mManager;
};

namespace {

const char* Bool(bool b) {
  return b ? "true" : "false";
}

// A pixel figure cut toward zero; what is not a number reads as 0, and figures
// beyond any screen are held at ±1,000,000.
int CutTowardZero(float v) {
  // Infinity also gives 0 here rather than the limit; only finite figures reach the clamp.
  if (!std::isfinite(v)) return 0;
  constexpr float kLimit = 1.0e6f;
  // Clamping comes before the cast because converting a float outside int's range is undefined.
  // For example, -3.7 becomes -3 and 5e9 becomes 1,000,000.
  return static_cast<int>(std::trunc(std::clamp(v, -kLimit, kLimit)));
}

// Stream formatting drops trailing zeros, so 320.0 is listed as "320", where std::to_string would
// give "320.000000".
std::string Figure(float v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

}  // namespace

AdSize ToAdSize(BannerAdSizes size) {
  switch (size) {
    case BannerAdSizes::StandardBanner_320x50:
      return AdSize::Banner();
    case BannerAdSizes::LargeBanner_320x100:
      return AdSize::LargeBanner();
    case BannerAdSizes::IABMediumRectangle_300x250:
      return AdSize::MediumRectangle();
    case BannerAdSizes::IABBanner_468x60:
      return AdSize::IABBanner();
    case BannerAdSizes::Leaderboard_728x90:
      return AdSize::Leaderboard();
    case BannerAdSizes::SmartBanner:
      return AdSize::SmartBanner();
  }
  // Reached only by a value that matches none of the cases, such as one cast from an integer.
  return AdSize::Banner();
}

void AdManager::Record(std::string request) {
  mRequests.push_back(std::move(request));
  // One entry is added per call, so dropping the single oldest one is enough to hold the list at
  // kMaxRequests.
  if (mRequests.size() > kMaxRequests) mRequests.erase(mRequests.begin());
}

AdNetwork& AdManager::network() {
  // A network already held is kept; otherwise the shared one is taken at first use and serves all
  // later calls.
  if (!mNetwork) mNetwork = AdNetwork::CurrentShared();
  return *mNetwork;
}

// --- life ---------------------------------------------------------------------------

void AdManager::Awake() {
  if (instance && instance.get() != this) {
    // The first manager stays, with its banner and loaded adverts.
    Destroy(owner());
    // Leaving early keeps instance on the first manager. StartUp and Update compare against it,
    // which is what keeps this copy idle.
    return;
  }
  instance = this;
  if (!owner().node().parent()) SceneManager::Get().DontDestroyOnLoad(owner());
}

void AdManager::Start() {
  // The constructor does the work. If another operation was called before Start, the start-up has
  // already happened and this changes nothing.
  Call startUp(*this, {});
}

void AdManager::StartUp() {
  // A later copy on its way out initialises nothing.
  if (mStarted || instance.get() != this) return;
  // Set before the requests below, since each of them opens a Call that enters StartUp again;
  // without the flag they would recurse.
  mStarted = true;
  AdNetwork& sdk = network();
  sdk.Initialize(testAds ? testAppId : ANDROID_AppId);
  // The video object is stored and its handlers attached before the first loads, so that no event
  // of those loads is missed.
  rewardBasedVideo = &sdk.RewardBasedVideo();
  RegisterRewardEvents();
  if (loadBannerInStart) RequestBanner();
  RequestRewardedVideo("Vehicle");
  RequestRewardedVideo("Fuel");
}

void AdManager::Update() {
  // Only the current instance asks for events, so a second manager alive in the same frame does
  // not ask again.
  if (instance.get() != this) return;
  network().DeliverEvents();
}

void AdManager::OnDestroy() {
  // A surplus copy being destroyed must not clear the first manager's registration.
  if (instance.get() == this) instance.reset();
  // The manager owns its banner and interstitial.
  if (bannerView) bannerView->Destroy();
  if (interstitial) interstitial->Destroy();
  // Cleared by hand rather than by waiting for closed events; otherwise a manager destroyed during
  // an advert would leave the game silent.
  mInterstitialOpen = mVideoOpen = false;
  UpdateSilence();
}

void AdManager::UpdateSilence() {
  // Either advert keeps the sound off. If a video opens over an interstitial, closing one of them
  // changes nothing, and the sound returns when the second closes.
  const bool silence = mInterstitialOpen || mVideoOpen;
  // The listener is told only about changes, so repeated opened or closed events cost nothing.
  if (silence == mSilenced) return;
  mSilenced = silence;
  AudioListener::SetSilenced(silence);
}

// --- banners ------------------------------------------------------------------------

void AdManager::AttachBannerHandlers(BannerView& banner) {
  // Each handler captures a Ref and tests it when the event arrives, so an event that outlives the
  // manager is dropped instead of reaching a dead object.
  auto bind = [this](void (AdManager::*handler)()) {
    return [self = Ref<AdManager>(this), handler] {
      if (AdManager* m = self.get()) (m->*handler)();
    };
  };
  banner.OnAdLoaded += bind(&AdManager::HandleAdLoaded);
  banner.OnAdFailedToLoad += [self = Ref<AdManager>(this)](const AdFailedToLoadEventArgs& args) {
    if (AdManager* m = self.get()) m->HandleAdFailedToLoad(args);
  };
  banner.OnAdOpening += bind(&AdManager::HandleAdOpened);
  banner.OnAdClosed += bind(&AdManager::HandleAdClosed);
  banner.OnAdLeavingApplication += bind(&AdManager::HandleAdLeftApplication);
}

// Callers destroy the previous banner first; the assignment here only lets go of the pointer to
// it.
void AdManager::ReplaceBanner(std::shared_ptr<BannerView> banner) {
  bannerView = std::move(banner);
  // Handlers go on before LoadAd, so even a result reported during the load call reaches them.
  AttachBannerHandlers(*bannerView);
  bannerView->LoadAd(AdRequest{});
}

void AdManager::RequestBanner() {
  Call call(*this, "RequestBanner()");
  if (bannerView) bannerView->Destroy();
  const std::string& unit = testAds ? testBannerId : ANDROID_BannerId;
  ReplaceBanner(network().CreateBanner(unit, ToAdSize(bannerAdsize), bannerAdPosition));
}

void AdManager::RequestBanner(Vector2 custom_BannerSize, Vector2 custom_BannerPos) {
  Call call(*this, "RequestBanner(" + Figure(custom_BannerSize.x) + "x" + Figure(custom_BannerSize.y) + "," +
                       Figure(custom_BannerPos.x) + "," + Figure(custom_BannerPos.y) + ")");
  if (bannerView) bannerView->Destroy();
  // A size of 320.9 x 50.2 is requested as 320 x 50, while the listed request keeps the uncut
  // figures.
  const AdSize size{CutTowardZero(custom_BannerSize.x), CutTowardZero(custom_BannerSize.y)};
  // The build's banner id even in test mode.
  ReplaceBanner(network().CreateBanner(ANDROID_BannerId, size, CutTowardZero(custom_BannerPos.x),
                                       CutTowardZero(custom_BannerPos.y)));
}

void AdManager::RequestBanner(BannerAdSizes size, AdPosition position, bool hide) {
  Call call(*this, "RequestBanner(" + std::to_string(static_cast<int>(size)) + "," +
                       std::to_string(static_cast<int>(position)) + "," + Bool(hide) + ")");
  if (bannerView) bannerView->Destroy();
  const std::string& unit = testAds ? testBannerId : ANDROID_BannerId;
  ReplaceBanner(network().CreateBanner(unit, ToAdSize(size), position));
  // Hides straight after the load is requested, without waiting for it to finish. This inner call
  // is not listed separately, as the outer one already shows the hide flag.
  if (hide) HideBannerAd();
}

void AdManager::ShowBannerAd() {
  Call call(*this, "ShowBannerAd()");
  if (bannerView) bannerView->Show();
}

void AdManager::HideBannerAd() {
  Call call(*this, "HideBannerAd()");
  if (bannerView) bannerView->Hide();
}

void AdManager::DestroyBannerAd() {
  Call call(*this, "DestroyBannerAd()");
  // The pointer is kept, so bannerView stays set until the next request replaces it.
  if (bannerView) bannerView->Destroy();
}

// --- interstitials --------------------------------------------------------------------

void AdManager::RequestInterstitial(bool showInstantly) {
  Call call(*this, std::string("RequestInterstitial(") + Bool(showInstantly) + ")");
  if (interstitial) {
    interstitial->Destroy();
    // A destroyed interstitial leaves the screen; its closed event never comes.
    mInterstitialOpen = false;
    UpdateSilence();
  }
  interstitial = network().CreateInterstitial(testAds ? testInterstitialId : ANDROID_InterstitialId);
  auto bind = [this](void (AdManager::*handler)()) {
    return [self = Ref<AdManager>(this), handler] {
      if (AdManager* m = self.get()) (m->*handler)();
    };
  };
  interstitial->OnAdLoaded += bind(&AdManager::HandleInterstitialLoaded);
  interstitial->OnAdFailedToLoad += [self = Ref<AdManager>(this)](const AdFailedToLoadEventArgs& args) {
    if (AdManager* m = self.get()) m->HandleInterstitialFailedToLoad(args);
  };
  interstitial->OnAdOpening += bind(&AdManager::HandleInterstitialOpened);
  interstitial->OnAdClosed += bind(&AdManager::HandleInterstitialClosed);
  interstitial->OnAdLeavingApplication += bind(&AdManager::HandleInterstitialLeftApplication);
  interstitial->LoadAd(AdRequest{});
  // Without waiting for the loaded event: the SDK shows it only if it has loaded.
  if (showInstantly) interstitial->Show();
}

bool AdManager::IsInterstitialReady() const {
  // A plain query: it opens no Call, so it is not listed and does not start the network.
  return interstitial && interstitial->IsLoaded();
}

void AdManager::ShowInterstitial() {
  Call call(*this, "ShowInterstitial()");
  // Does nothing when no interstitial is loaded, and does not request one either.
  if (IsInterstitialReady() && interstitial) interstitial->Show();
}

// --- rewarded videos ------------------------------------------------------------------

void AdManager::RegisterRewardEvents() {
  // Handlers are added, not replaced, so a second registration on the same video object would run
  // each of them twice per event. StartUp's mStarted flag keeps it to one.
  if (!rewardBasedVideo) return;
  auto bind = [this](void (AdManager::*handler)()) {
    return [self = Ref<AdManager>(this), handler] {
      if (AdManager* m = self.get()) (m->*handler)();
    };
  };
  RewardBasedVideoAd& video = *rewardBasedVideo;
  video.OnAdLoaded += bind(&AdManager::HandleRewardBasedVideoLoaded);
  video.OnAdFailedToLoad += [self = Ref<AdManager>(this)](const AdFailedToLoadEventArgs& args) {
    if (AdManager* m = self.get()) m->HandleRewardBasedVideoFailedToLoad(args);
  };
  video.OnAdOpening += bind(&AdManager::HandleRewardBasedVideoOpened);
  video.OnAdStarted += bind(&AdManager::HandleRewardBasedVideoStarted);
  video.OnAdRewarded += [self = Ref<AdManager>(this)](const Reward& reward) {
    if (AdManager* m = self.get()) m->HandleRewardBasedVideoRewarded(reward);
  };
  video.OnAdClosed += bind(&AdManager::HandleRewardBasedVideoClosed);
  video.OnAdLeavingApplication += bind(&AdManager::HandleRewardBasedVideoLeftApplication);
}

void AdManager::RequestRewardedVideo(std::string_view videoFor) {
  Call call(*this, "RequestRewardedVideo(" + std::string(videoFor) + ")");
  // Any other name leaves adUnitId as the last request set it. After a start-up without test
  // adverts that is the Fuel id, since Fuel is requested last.
  if (videoFor == "Vehicle") {
    adUnitId = ANDROID_RewardedId_Vehicle;
  } else if (videoFor == "Fuel") {
    adUnitId = ANDROID_RewardedId_Fuel;
  }
  // Comes after the choice above so that test mode overrides it for every name.
  if (testAds) adUnitId = testRewardedId;
  // The fallback covers a manager whose StartUp returned early because it is not the instance, and
  // so never stored the video object.
  RewardBasedVideoAd& video = rewardBasedVideo ? *rewardBasedVideo : network().RewardBasedVideo();
  video.LoadAd(AdRequest{}, adUnitId);
}

void AdManager::ShowRewardBasedVideo() {
  Call call(*this, "ShowRewardBasedVideo()");
  RewardBasedVideoAd& video = rewardBasedVideo ? *rewardBasedVideo : network().RewardBasedVideo();
  if (video.IsLoaded()) {
    // Reset before Show, so a reward reported while Show is still running counts for this video
    // and is not wiped afterwards by this line.
    mRewardPaidThisShow = false;
    video.Show();
    return;
  }
  // With nothing loaded, no video is shown by this call; it only asks for new ones, and the caller
  // has to show again later.
  RequestRewardedVideo("Vehicle");
  RequestRewardedVideo("Fuel");
}

// --- event handlers ---------------------------------------------------------------------

void AdManager::HandleAdLoaded() {
  Log::Info("HandleAdLoaded event received");
}
void AdManager::HandleAdFailedToLoad(const AdFailedToLoadEventArgs& args) {
  Log::Info("HandleFailedToReceiveAd event received with message: " + args.Message);
}
void AdManager::HandleAdOpened() {
  Log::Info("HandleAdOpened event received");
}
void AdManager::HandleAdClosed() {
  Log::Info("HandleAdClosed event received");
}
void AdManager::HandleAdLeftApplication() {
  Log::Info("HandleAdLeftApplication event received");
}

void AdManager::HandleInterstitialLoaded() {
  Log::Info("HandleInterstitialLoaded event received");
}
void AdManager::HandleInterstitialFailedToLoad(const AdFailedToLoadEventArgs& args) {
  Log::Info("HandleInterstitialFailedToLoad event received with message: " + args.Message);
}
void AdManager::HandleInterstitialOpened() {
  Log::Info("HandleInterstitialOpened event received");
  mInterstitialOpen = true;
  UpdateSilence();
}
void AdManager::HandleInterstitialClosed() {
  Log::Info("HandleInterstitialClosed event received");
  mInterstitialOpen = false;
  UpdateSilence();
}
void AdManager::HandleInterstitialLeftApplication() {
  Log::Info("HandleInterstitialLeftApplication event received");
}

void AdManager::HandleRewardBasedVideoLoaded() {
  Log::Info("HandleRewardBasedVideoLoaded event received");
}
void AdManager::HandleRewardBasedVideoFailedToLoad(const AdFailedToLoadEventArgs& args) {
  Log::Info("HandleRewardBasedVideoFailedToLoad event received with message: " + args.Message);
}
void AdManager::HandleRewardBasedVideoOpened() {
  Log::Info("HandleRewardBasedVideoOpened event received");
  mRewardPaidThisShow = false;
  mVideoOpen = true;
  UpdateSilence();
}
void AdManager::HandleRewardBasedVideoStarted() {
  Log::Info("HandleRewardBasedVideoStarted event received");
}
void AdManager::HandleRewardBasedVideoClosed() {
  Log::Info("HandleRewardBasedVideoClosed event received");
  // mRewardPaidThisShow is left alone here, so a repeated reward that arrives after the video
  // closes is still ignored.
  mVideoOpen = false;
  UpdateSilence();
}
void AdManager::HandleRewardBasedVideoLeftApplication() {
  Log::Info("HandleRewardBasedVideoLeftApplication event received");
}

void AdManager::HandleRewardBasedVideoRewarded(const Reward& reward) {
  (void)reward;  // the type and amount of the SDK's reward are not the game's
  const KeyValueStore& store = KeyValueStore::Default();
  // Missing flags read as 0. If both are set to 1 the car wins, so one video never pays both.
  const bool forCar = store.GetInt(kAdForCar, 0) == 1;
  const bool forFuel = !forCar && store.GetInt(kAdForFuel, 0) == 1;
  // Returns before the repeat check, so a reward nobody asked for is neither counted nor marked as
  // this show's payment.
  if (!forCar && !forFuel) return;  // no video button asked for it
  if (mRewardPaidThisShow) {
    // Some networks report one reward twice; one video pays once.
    ++mRepeatedRewards;
    Log::Info("HandleRewardBasedVideoRewarded: a second reward for the same video is ignored");
    return;
  }
  // Set before paying and whatever PayReward finds, so a video that is merely counted has also
  // used up its one reward.
  mRewardPaidThisShow = true;
  PayReward(forCar);
}

void AdManager::PayReward(bool forCar) {
  // A true result means the reward was paid to its target; false leads to the fallback count
  // below.
  if (forCar ? AdRewardTargets::PayCar() : AdRewardTargets::PayFuel()) {
    ++mRewardsPaid;
    return;
  }
  // The flags outlived the scene that asked for the video: no controller to pay.
  // The video still counts towards the garage's cars, as either reward would.
  KeyValueStore& store = KeyValueStore::Default();
  // A missing total reads as 0, so the first video counted this way stores 1.
  store.SetInt(kTotalVideosWatched, store.GetInt(kTotalVideosWatched, 0) + 1);
  ++mRewardsCounted;
  Log::Info(std::string("HandleRewardBasedVideoRewarded: ") +
            (forCar ? "the garage is not loaded" : "the driving scene is not loaded") +
            "; the video is counted in TotalVideosWatched");
}

}  // namespace pc
