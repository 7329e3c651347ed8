#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/ads/AdTypes.h"

namespace pc {

class AdNetwork;

// An advert the game asked the network for: a banner, an interstitial or the
// shared rewarded video. Its state changes on the main loop only, when its events
// are delivered (AdNetwork::DeliverEvents) or when the game calls it; backends
// never touch it from their own threads.
class AdObject {
 public:
  enum class Kind { Banner, Interstitial, RewardedVideo };

  virtual ~AdObject() = default;
  AdObject(const AdObject&) = delete;
  AdObject& operator=(const AdObject&) = delete;

  Kind kind() const { return mKind; }
  // Unique within the run; names the object in the network's call record ("#3").
  uint64_t id() const { return mId; }
  const std::string& adUnitId() const { return mAdUnitId; }
  // Loaded and not yet shown (full-screen adverts) or not destroyed (banners).
  bool isLoaded() const { return mLoaded; }
  bool isLoading() const { return mLoading; }
  // A full-screen advert between its opening and closed events.
  bool isOpen() const { return mOpen; }
  bool isDestroyed() const { return mDestroyed; }
  // Moves on with every LoadAd; a late answer to an earlier load is dropped.
  unsigned long long loadNumber() const { return mLoadNumber; }

  AdEvent<> OnAdLoaded;
  AdEvent<AdFailedToLoadEventArgs> OnAdFailedToLoad;
  AdEvent<> OnAdOpening;
  AdEvent<> OnAdClosed;
  AdEvent<> OnAdLeavingApplication;

 protected:
  AdObject(std::weak_ptr<AdNetwork> network, Kind kind, std::string adUnitId, uint64_t id);
  // The network that made it, or null once that network is gone.
  std::shared_ptr<AdNetwork> network() const { return mNetwork.lock(); }
  void BeginLoad(const AdRequest& request);
  void Record(const std::string& call) const;
  std::string Label() const;

  bool mLoaded = false;
  bool mLoading = false;
  bool mOpen = false;
  bool mDestroyed = false;
  unsigned long long mLoadNumber = 0;

  // Applies a delivered event to the state, then raises it; false when dropped.
  virtual bool Deliver(const AdEventArgs& event);

 private:
  friend class AdNetwork;

  std::weak_ptr<AdNetwork> mNetwork;
  Kind mKind;
  std::string mAdUnitId;
  uint64_t mId;
};

// A banner of the SDK: created at an anchored place or at a pixel position, shown
// once it has loaded unless it was hidden. Destroy() releases it for good: a
// released banner loads, shows and hides nothing, but stays a valid object, so a
// holder may still call it.
class BannerView : public AdObject {
 public:
  BannerView(std::weak_ptr<AdNetwork> network, uint64_t id, std::string adUnitId, AdSize size,
             AdPosition position);
  BannerView(std::weak_ptr<AdNetwork> network, uint64_t id, std::string adUnitId, AdSize size, int x, int y);

  void LoadAd(const AdRequest& request);
  void Show();
  void Hide();
  void Destroy();

  AdSize size() const { return mSize; }
  // Anchored banners; pixel-placed ones report Top.
  AdPosition position() const { return mPosition; }
  bool placedAtPixels() const { return mAtPixels; }
  // [Units: screen px] from the top-left corner; only for pixel-placed banners.
  int x() const { return mX; }
  int y() const { return mY; }
  bool hidden() const { return mHidden; }
  // What the player sees: loaded, not hidden, not released.
  bool visible() const { return mLoaded && !mHidden && !mDestroyed; }

 private:
  AdSize mSize;
  AdPosition mPosition = AdPosition::Top;
  bool mAtPixels = false;
  int mX = 0;
  int mY = 0;
  bool mHidden = false;
};

// A full-screen advert shown between two moments of play.
class InterstitialAd : public AdObject {
 public:
  InterstitialAd(std::weak_ptr<AdNetwork> network, uint64_t id, std::string adUnitId);

  void LoadAd(const AdRequest& request);
  bool IsLoaded() const { return isLoaded(); }
  // Only a loaded interstitial shows; otherwise nothing happens (the call is recorded).
  void Show();
  // Also takes it off the screen; later events of it are dropped.
  void Destroy();
};

// The SDK's one rewarded-video object of the app. Every load goes to it, with the
// advert unit of that request.
class RewardBasedVideoAd : public AdObject {
 public:
  RewardBasedVideoAd(std::weak_ptr<AdNetwork> network, uint64_t id);

  void LoadAd(const AdRequest& request, std::string_view adUnitId);
  bool IsLoaded() const { return isLoaded(); }
  // Only a loaded video plays; otherwise nothing happens (the call is recorded).
  void Show();
  // The unit of the latest load.
  const std::string& requestedUnitId() const { return mRequestedUnitId; }

  AdEvent<> OnAdStarted;
  AdEvent<Reward> OnAdRewarded;

 private:
  bool Deliver(const AdEventArgs& event) override;
  std::string mRequestedUnitId;
};

// The advertising SDK as the game sees it. The game calls it from the main loop
// only. A backend may raise events from any thread through Post(); they wait in a
// queue and reach their handlers only when the main loop calls DeliverEvents()
// (the advert manager does so every frame), so the game's handlers run on the
// main thread and nothing of the game is locked.
//
// Every call the game makes is written to calls(), oldest first, so tests and
// scenario dumps read what the game asked for.
class AdNetwork : public std::enable_shared_from_this<AdNetwork> {
 public:
  static constexpr size_t kMaxCalls = 2000;

  virtual ~AdNetwork();

  void Initialize(std::string_view appId);
  bool initialized() const { return mInitialized; }
  const std::string& appId() const { return mAppId; }

  std::shared_ptr<BannerView> CreateBanner(std::string_view adUnitId, AdSize size, AdPosition position);
  // At (x, y) screen pixels from the top-left corner.
  std::shared_ptr<BannerView> CreateBanner(std::string_view adUnitId, AdSize size, int x, int y);
  std::shared_ptr<InterstitialAd> CreateInterstitial(std::string_view adUnitId);
  // Made on first use; the same object for the whole life of the network.
  RewardBasedVideoAd& RewardBasedVideo();

  // Any thread: queues `event` for `target`. Events of objects that are gone or
  // destroyed by the time they are delivered are dropped.
  void Post(std::weak_ptr<AdObject> target, AdEventArgs event);
  // Main thread: raises every queued event, oldest first. Returns how many reached
  // their object.
  int DeliverEvents();
  size_t pendingEvents() const;

  const std::deque<std::string>& calls() const { return mCalls; }
  void ClearCalls() { mCalls.clear(); }
  // The banners the game created and still holds (released ones included).
  std::vector<std::shared_ptr<BannerView>> Banners() const;
  // The interstitials the game still holds.
  std::vector<std::shared_ptr<InterstitialAd>> Interstitials() const;

  // The network of this run: a ScriptedAdNetwork that answers nothing unless the
  // app or a test installed another.
  static AdNetwork& Current();
  static std::shared_ptr<AdNetwork> CurrentShared();
  // Null puts a fresh quiet one back.
  static void SetCurrent(std::shared_ptr<AdNetwork> network);

 protected:
  AdNetwork() = default;

  // Backend hooks, main thread, after the object's state changed.
  virtual void OnInitialize() {}
  // A load started (object.loadNumber() names it): answer later with Post().
  virtual void OnLoad(AdObject& object) { (void)object; }
  // A loaded interstitial or video was asked to show.
  virtual void OnShow(AdObject& object) { (void)object; }
  // A banner was shown, hidden or released, or a full-screen advert destroyed.
  virtual void OnChanged(AdObject& object) { (void)object; }
  // An event was applied to its object and raised.
  virtual void OnDelivered(AdObject& object, const AdEventArgs& event) {
    (void)object;
    (void)event;
  }

 private:
  friend class AdObject;
  friend class BannerView;
  friend class InterstitialAd;
  friend class RewardBasedVideoAd;

  void Record(std::string call);
  uint64_t NextId() { return ++mLastId; }
  void Forget();

  struct Pending {
    std::weak_ptr<AdObject> target;
    AdEventArgs event;
  };
  mutable std::mutex mQueueMutex;
  std::deque<Pending> mQueue;

  bool mInitialized = false;
  std::string mAppId;
  std::deque<std::string> mCalls;
  std::vector<std::weak_ptr<BannerView>> mBanners;
  std::vector<std::weak_ptr<InterstitialAd>> mInterstitials;
  std::shared_ptr<RewardBasedVideoAd> mVideo;
  uint64_t mLastId = 0;
};

}  // namespace pc
