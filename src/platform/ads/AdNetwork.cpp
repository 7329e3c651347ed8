/*
 * Holds the common part of an advert network: the advert objects, their state, a log of calls and
 * a queue of events. A call on an advert is recorded, changes its state and is passed to the
 * network through OnLoad, OnShow or OnChanged. Results come back through Post and wait until
 * DeliverEvents hands them to the advert's Deliver, which updates the state and raises the event.
 * Adverts hold the network weakly, and the network holds banners and interstitials weakly, so
 * their creator must keep them alive; the rewarded video belongs to the network.
 */
#include "platform/ads/AdNetwork.h"

#include <algorithm>
#include <utility>

#include "platform/ads/ScriptedAdNetwork.h"

namespace pc {

namespace {

// A local static is built on first use, so other static objects can reach it during start-up.
std::shared_ptr<AdNetwork>& Installed() {
  static std::shared_ptr<AdNetwork> network;
  return network;
}

const char* KindLabel(AdObject::Kind kind) {
  switch (kind) {
    case AdObject::Kind::Banner:
      return "Banner";
    case AdObject::Kind::Interstitial:
      return "Interstitial";
    case AdObject::Kind::RewardedVideo:
      return "RewardBasedVideo";
  }
  return "Advert";
}

}  // namespace

const char* AdPositionName(AdPosition position) {
  switch (position) {
    case AdPosition::Top:
      return "Top";
    case AdPosition::Bottom:
      return "Bottom";
    case AdPosition::TopLeft:
      return "TopLeft";
    case AdPosition::TopRight:
      return "TopRight";
    case AdPosition::BottomLeft:
      return "BottomLeft";
    case AdPosition::BottomRight:
      return "BottomRight";
    case AdPosition::Center:
      return "Center";
  }
  return "?";
}

// A smart size ignores width and height; a fixed one of 320 by 50 reads "320x50".
std::string AdSize::Describe() const {
  return smart ? std::string("smart") : std::to_string(width) + "x" + std::to_string(height);
}

const char* AdEventKindName(AdEventKind kind) {
  switch (kind) {
    case AdEventKind::Loaded:
      return "loaded";
    case AdEventKind::FailedToLoad:
      return "failed";
    case AdEventKind::Opening:
      return "opening";
    case AdEventKind::Started:
      return "started";
    case AdEventKind::Rewarded:
      return "rewarded";
    case AdEventKind::Closed:
      return "closed";
    case AdEventKind::LeavingApplication:
      return "left";
  }
  return "?";
}

// The inverse of AdEventKindName, by exact, case-sensitive match. An unknown name returns false
// and leaves kind untouched. A new event kind has to be added to this list too, or its name will
// not parse.
bool ParseAdEventKind(std::string_view name, AdEventKind& kind) {
  for (AdEventKind k :
       {AdEventKind::Loaded, AdEventKind::FailedToLoad, AdEventKind::Opening, AdEventKind::Started,
        AdEventKind::Rewarded, AdEventKind::Closed, AdEventKind::LeavingApplication})
    if (name == AdEventKindName(k)) {
      kind = k;
      return true;
    }
  return false;
}

// --- AdObject ---------------------------------------------------------------

AdObject::AdObject(std::weak_ptr<AdNetwork> network, Kind kind, std::string adUnitId, uint64_t id)
    : mNetwork(std::move(network)), mKind(kind), mAdUnitId(std::move(adUnitId)), mId(id) {}

// Banners and interstitials carry their id, as in "Banner#3"; the rewarded video needs none, since
// a network has just one.
std::string AdObject::Label() const {
  if (mKind == Kind::RewardedVideo) return KindLabel(mKind);
  return std::string(KindLabel(mKind)) + "#" + std::to_string(mId);
}

// Once the network is gone the call is dropped without a record.
void AdObject::Record(const std::string& call) const {
  if (auto n = network()) n->Record(Label() + "." + call);
}

void AdObject::BeginLoad(const AdRequest& request) {
  (void)request;
  // Numbers the loads so that Deliver can tell a late answer to an earlier load from the current
  // one. State is set before OnLoad, so the network sees the advert as loading.
  ++mLoadNumber;
  mLoaded = false;
  mLoading = true;
  if (auto n = network()) n->OnLoad(*this);
}

bool AdObject::Deliver(const AdEventArgs& event) {
  // An event queued before Destroy may still arrive; it is refused and raises nothing.
  if (mDestroyed) return false;
  switch (event.kind) {
    case AdEventKind::Loaded:
    case AdEventKind::FailedToLoad:
      // Load 0 fits any load. Otherwise, after a second LoadAd, an answer with load 1 is refused
      // because mLoadNumber is 2, and the advert goes on loading.
      if (event.load != 0 && event.load != mLoadNumber) return false;
      // State changes before the event is raised, so a handler can call Show or LoadAd and find it
      // up to date.
      mLoading = false;
      mLoaded = event.kind == AdEventKind::Loaded;
      if (mLoaded) {
        OnAdLoaded.Raise();
      } else {
        OnAdFailedToLoad.Raise(AdFailedToLoadEventArgs{event.message});
      }
      return true;
    case AdEventKind::Opening:
      // Only the full-screen kinds count as open; for a banner just the event is raised.
      if (mKind != Kind::Banner) mOpen = true;
      OnAdOpening.Raise();
      return true;
    case AdEventKind::Closed:
      mOpen = false;
      OnAdClosed.Raise();
      return true;
    case AdEventKind::LeavingApplication:
      OnAdLeavingApplication.Raise();
      return true;
    case AdEventKind::Started:
    case AdEventKind::Rewarded:
      return false;  // only rewarded videos have these
  }
  return false;
}

// --- BannerView ---------------------------------------------------------------

BannerView::BannerView(std::weak_ptr<AdNetwork> network, uint64_t id, std::string adUnitId, AdSize size,
                       AdPosition position)
    : AdObject(std::move(network), Kind::Banner, std::move(adUnitId), id), mSize(size), mPosition(position) {}

// Places the banner by coordinates; mAtPixels marks that mX and mY apply instead of a named
// position.
BannerView::BannerView(std::weak_ptr<AdNetwork> network, uint64_t id, std::string adUnitId, AdSize size,
                       int x, int y)
    : AdObject(std::move(network), Kind::Banner, std::move(adUnitId), id),
      mSize(size),
      mAtPixels(true),
      mX(x),
      mY(y) {}

// Recorded before the check, so the log also has calls made on a destroyed banner, though they do
// nothing more.
void BannerView::LoadAd(const AdRequest& request) {
  Record("LoadAd()");
  if (mDestroyed) return;
  BeginLoad(request);
}

void BannerView::Show() {
  Record("Show()");
  if (mDestroyed) return;
  mHidden = false;
  if (auto n = network()) n->OnChanged(*this);
}

// Changes visibility only; a loaded banner stays loaded and Show brings it back.
void BannerView::Hide() {
  Record("Hide()");
  if (mDestroyed) return;
  mHidden = true;
  if (auto n = network()) n->OnChanged(*this);
}

// A second call is recorded but has no effect. The object itself lives on until its last owner
// lets go.
void BannerView::Destroy() {
  Record("Destroy()");
  if (mDestroyed) return;
  mDestroyed = true;
  mLoaded = false;
  mLoading = false;
  if (auto n = network()) n->OnChanged(*this);
}

// --- InterstitialAd -------------------------------------------------------------

InterstitialAd::InterstitialAd(std::weak_ptr<AdNetwork> network, uint64_t id, std::string adUnitId)
    : AdObject(std::move(network), Kind::Interstitial, std::move(adUnitId), id) {}

void InterstitialAd::LoadAd(const AdRequest& request) {
  Record("LoadAd()");
  if (mDestroyed) return;
  BeginLoad(request);
}

void InterstitialAd::Show() {
  Record("Show()");
  // A Show before loading has finished is recorded and otherwise ignored; it is not kept for
  // later.
  if (mDestroyed || !mLoaded) return;
  mLoaded = false;  // an interstitial shows once
  if (auto n = network()) n->OnShow(*this);
}

void InterstitialAd::Destroy() {
  Record("Destroy()");
  if (mDestroyed) return;
  mDestroyed = true;
  mLoaded = false;
  mLoading = false;
  // Cleared here because Deliver refuses events after destruction, so a later Closed could not do
  // it.
  mOpen = false;
  if (auto n = network()) n->OnChanged(*this);
}

// --- RewardBasedVideoAd -----------------------------------------------------------

RewardBasedVideoAd::RewardBasedVideoAd(std::weak_ptr<AdNetwork> network, uint64_t id)
    : AdObject(std::move(network), Kind::RewardedVideo, std::string(), id) {}

void RewardBasedVideoAd::LoadAd(const AdRequest& request, std::string_view adUnitId) {
  Record("LoadAd(" + std::string(adUnitId) + ")");
  // The unit is named with each load, as this object is created with an empty unit id.
  mRequestedUnitId = std::string(adUnitId);
  BeginLoad(request);
}

void RewardBasedVideoAd::Show() {
  Record("Show()");
  if (!mLoaded) return;
  mLoaded = false;  // a video plays once
  if (auto n = network()) n->OnShow(*this);
}

// Takes the two kinds that only videos have and leaves the rest to AdObject. The reward and the
// closing are separate events, so a video can close without paying.
bool RewardBasedVideoAd::Deliver(const AdEventArgs& event) {
  if (event.kind == AdEventKind::Started) {
    OnAdStarted.Raise();
    return true;
  }
  if (event.kind == AdEventKind::Rewarded) {
    OnAdRewarded.Raise(event.reward);
    return true;
  }
  return AdObject::Deliver(event);
}

// --- AdNetwork -------------------------------------------------------------------

AdNetwork::~AdNetwork() = default;

void AdNetwork::Record(std::string call) {
  // The log is bounded: past kMaxCalls the oldest entries go first.
  mCalls.push_back(std::move(call));
  while (mCalls.size() > kMaxCalls) mCalls.pop_front();
}

void AdNetwork::Initialize(std::string_view appId) {
  Record("Initialize(" + std::string(appId) + ")");
  mInitialized = true;
  mAppId = std::string(appId);
  // Called last, so an override already finds the app id and the initialized flag set.
  OnInitialize();
}

// Drops entries whose adverts no longer exist. Run at each creation, it keeps the lists from
// growing with adverts long gone.
void AdNetwork::Forget() {
  std::erase_if(mBanners, [](const std::weak_ptr<BannerView>& b) { return b.expired(); });
  std::erase_if(mInterstitials, [](const std::weak_ptr<InterstitialAd>& i) { return i.expired(); });
}

std::shared_ptr<BannerView> AdNetwork::CreateBanner(std::string_view adUnitId, AdSize size,
                                                    AdPosition position) {
  // weak_from_this needs a network owned by a shared_ptr; otherwise the banner gets an empty link
  // and its calls never reach the network.
  auto banner =
      std::make_shared<BannerView>(weak_from_this(), NextId(), std::string(adUnitId), size, position);
  Record("CreateBanner(#" + std::to_string(banner->id()) + "," + std::string(adUnitId) + "," +
         size.Describe() + "," + AdPositionName(position) + ")");
  Forget();
  mBanners.push_back(banner);
  return banner;
}

std::shared_ptr<BannerView> AdNetwork::CreateBanner(std::string_view adUnitId, AdSize size, int x, int y) {
  auto banner = std::make_shared<BannerView>(weak_from_this(), NextId(), std::string(adUnitId), size, x, y);
  Record("CreateBanner(#" + std::to_string(banner->id()) + "," + std::string(adUnitId) + "," +
         size.Describe() + ",at " + std::to_string(x) + "," + std::to_string(y) + ")");
  Forget();
  mBanners.push_back(banner);
  return banner;
}

std::shared_ptr<InterstitialAd> AdNetwork::CreateInterstitial(std::string_view adUnitId) {
  auto ad = std::make_shared<InterstitialAd>(weak_from_this(), NextId(), std::string(adUnitId));
  Record("CreateInterstitial(#" + std::to_string(ad->id()) + "," + std::string(adUnitId) + ")");
  Forget();
  mInterstitials.push_back(ad);
  return ad;
}

RewardBasedVideoAd& AdNetwork::RewardBasedVideo() {
  // Made on first use and then kept, so handlers added to it stay across loads. The reference is
  // valid as long as the network lives.
  if (!mVideo) mVideo = std::make_shared<RewardBasedVideoAd>(weak_from_this(), NextId());
  return *mVideo;
}

// Lists the banners somebody still holds, including hidden and destroyed ones. The returned
// pointers keep them alive while the list exists.
std::vector<std::shared_ptr<BannerView>> AdNetwork::Banners() const {
  std::vector<std::shared_ptr<BannerView>> out;
  for (const auto& b : mBanners)
    if (auto s = b.lock()) out.push_back(std::move(s));
  return out;
}

std::vector<std::shared_ptr<InterstitialAd>> AdNetwork::Interstitials() const {
  std::vector<std::shared_ptr<InterstitialAd>> out;
  for (const auto& i : mInterstitials)
    if (auto s = i.lock()) out.push_back(std::move(s));
  return out;
}

// Only queues the event, under the lock, so another thread can post while handlers run in the
// thread that calls DeliverEvents. The weak target does not keep an advert alive.
void AdNetwork::Post(std::weak_ptr<AdObject> target, AdEventArgs event) {
  std::lock_guard<std::mutex> lock(mQueueMutex);
  mQueue.push_back({std::move(target), std::move(event)});
}

size_t AdNetwork::pendingEvents() const {
  std::lock_guard<std::mutex> lock(mQueueMutex);
  return mQueue.size();
}

int AdNetwork::DeliverEvents() {
  std::deque<Pending> due;
  {
    std::lock_guard<std::mutex> lock(mQueueMutex);
    // Takes the whole queue and releases the lock before any handler runs. A handler that posts
    // would otherwise lock the same mutex again and hang; its event now waits for the next call.
    due.swap(mQueue);
  }
  int delivered = 0;
  for (Pending& p : due) {
    // Held during delivery, so a handler may drop its own pointer to the advert without destroying
    // it mid-call.
    std::shared_ptr<AdObject> target = p.target.lock();
    if (!target) continue;
    // Only accepted events count: of three queued, one for a vanished advert and one for an
    // outdated load, the result is 1.
    if (target->Deliver(p.event)) {
      ++delivered;
      OnDelivered(*target, p.event);
    }
  }
  return delivered;
}

// The reference does not keep the network alive; use CurrentShared to hold it across a SetCurrent.
AdNetwork& AdNetwork::Current() {
  return *CurrentShared();
}

std::shared_ptr<AdNetwork> AdNetwork::CurrentShared() {
  std::shared_ptr<AdNetwork>& installed = Installed();
  // With nothing installed, the scripted network is created and stays installed, so callers get a
  // network in either case.
  if (!installed) installed = std::make_shared<ScriptedAdNetwork>();
  return installed;
}

// Replaces the network for later callers. An empty pointer removes it, and the next CurrentShared
// makes a new scripted one.
void AdNetwork::SetCurrent(std::shared_ptr<AdNetwork> network) {
  Installed() = std::move(network);
}

}  // namespace pc
