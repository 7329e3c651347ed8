/*
 * Answers the game's advert calls on this machine with house posters. Those calls change state on
 * the main thread and put timed jobs in mJobs; a worker thread runs each job when it is due, and
 * the job posts an event. The event comes back to the main loop through DeliverEvents, and
 * UpdateView brings the widgets in line with the state after each change and on each frame.
 * Widgets, textures and the open adverts belong to the main thread; mJobsMutex guards the job
 * list, and mClosedShow tells the worker which shows have ended.
 */
#include "platform/ads/LocalAdNetwork.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/net/ImageDecoder.h"
#include "platform/os/Screen.h"
#include "platform/render/Texture2D.h"
#include "platform/ui/UI.h"

namespace pc {

namespace {

// Banners are sized in dp; the 1080-pixel-high canvas shows a dp as two pixels
// (a landscape phone is about 540 dp high).
constexpr float kCanvasPixelsPerDp = 2.0f;
// [Units: dp] height the smart banner takes on a landscape screen.
constexpr float kSmartBannerHeightDp = 50.0f;

Vector2 AnchorOf(AdPosition position) {
  switch (position) {
    case AdPosition::Top:
      return {0.5f, 1.0f};
    case AdPosition::Bottom:
      return {0.5f, 0.0f};
    case AdPosition::TopLeft:
      return {0.0f, 1.0f};
    case AdPosition::TopRight:
      return {1.0f, 1.0f};
    case AdPosition::BottomLeft:
      return {0.0f, 0.0f};
    case AdPosition::BottomRight:
      return {1.0f, 0.0f};
    case AdPosition::Center:
      return {0.5f, 0.5f};
  }
  return {0.5f, 0.5f};
}

// A width of at least three heights takes the strip: 320 × 100 does (320 >= 300), 300 × 250 does
// not. The smart size is 0 × 0 and must be caught first, or it would get the rectangle.
HouseAdFormat FormatOf(AdSize size) {
  if (size.smart) return HouseAdFormat::Banner;
  return size.width >= 3 * std::max(size.height, 1) ? HouseAdFormat::Banner : HouseAdFormat::Rectangle;
}

SceneObject& Child(SceneObject& parent, const std::string& name) {
  SceneObject& o = parent.scene()->CreateObject(name, &parent.node());
  o.SetLayer(std::string_view("UI"));
  return o;
}

// The component that keeps the widgets of the house adverts up to date.
class HouseAdsView : public Component {
 public:
  // Weak, so the widget does not keep the network alive; without a network Update does nothing.
  std::weak_ptr<LocalAdNetwork> network;
  void Update() override {
    if (auto n = network.lock()) n->UpdateView();
  }
};

}  // namespace

struct LocalAdNetwork::View {
  Ref<SceneObject> root;
  Ref<SceneObject> interstitial;
  Ref<UIImage> interstitialPicture;
  Ref<SceneObject> video;
  Ref<UIImage> videoPicture;
  Ref<UIImage> hero;
  Ref<UIRect> heroRect;
  Ref<UIText> countdown;
  Ref<UIText> rewardLine;
  Ref<UIImage> progress;
  // Keyed by advert id. A banner gets its entry when it is first visible and keeps it while
  // hidden, until it is released or no longer held.
  std::map<uint64_t, Ref<SceneObject>> banners;
};

LocalAdNetwork::LocalAdNetwork(LocalAdNetworkSettings settings) : mSettings(std::move(settings)) {
  // Finite settings are held to their range, NaN and infinity take the fallback: a failureRate of
  // 7 becomes 1, an infinite one 0.
  auto clean = [](float v, float lo, float hi, float fallback) {
    return std::isfinite(v) ? std::clamp(v, lo, hi) : fallback;
  };
  mSettings.loadDelay = clean(mSettings.loadDelay, 0.0f, 600.0f, 1.5f);
  mSettings.fillRate = clean(mSettings.fillRate, 0.0f, 1.0f, 1.0f);
  mSettings.failureRate = clean(mSettings.failureRate, 0.0f, 1.0f, 0.0f);
  // Must stay above 0, because UpdateView divides by it.
  mSettings.videoSeconds = clean(mSettings.videoSeconds, 0.1f, 600.0f, 5.0f);
  mDice.seed(mSettings.seed != 0 ? mSettings.seed
                                 : static_cast<uint32_t>(Clock::now().time_since_epoch().count()));
  mWorker = std::thread([this] { WorkerLoop(); });
}

LocalAdNetwork::~LocalAdNetwork() {
  {
    // Set under the mutex, so the worker cannot miss it between testing mStopping and going to
    // sleep.
    std::lock_guard<std::mutex> lock(mJobsMutex);
    mStopping = true;
  }
  mJobsChanged.notify_all();
  // Jobs hold a bare this, so the thread has to end before the members go. A running job is waited
  // for; queued ones are dropped.
  if (mWorker.joinable()) mWorker.join();
  if (mView && mView->root) Destroy(*mView->root);
}

// --- worker thread ---------------------------------------------------------------

void LocalAdNetwork::Schedule(float delay, std::function<void()> job) {
  {
    std::lock_guard<std::mutex> lock(mJobsMutex);
    const auto due =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<float>(delay));
    mJobs.emplace(due, std::move(job));
  }
  // Wakes the worker even while it waits for another job, as the new one may be due sooner.
  mJobsChanged.notify_all();
}

// Even with a delay of 0 the event passes through the worker and the queue, so handlers run from
// DeliverEvents and not inside the call that caused it.
void LocalAdNetwork::PostLater(float delay, const std::shared_ptr<AdObject>& target, AdEventArgs event) {
  std::weak_ptr<AdObject> weak = target;
  // The worker never takes a share of the advert: it only names it.
  Schedule(delay, [this, weak, event = std::move(event)]() mutable { Post(weak, std::move(event)); });
}

// Runs jobs by due time and holds the mutex except while it sleeps or a job runs. Each wait ends
// in continue, so a wake-up for whatever reason tests everything afresh.
void LocalAdNetwork::WorkerLoop() {
  std::unique_lock<std::mutex> lock(mJobsMutex);
  while (!mStopping) {
    if (mJobs.empty()) {
      mJobsChanged.wait(lock);
      continue;
    }
    auto first = mJobs.begin();
    if (first->first > Clock::now()) {
      mJobsChanged.wait_until(lock, first->first);
      continue;
    }
    // Moved out and erased before unlocking, since others may change mJobs after that. The job
    // runs unlocked, so the main thread can go on scheduling meanwhile.
    std::function<void()> job = std::move(first->second);
    mJobs.erase(first);
    lock.unlock();
    job();
    lock.lock();
  }
}

// --- the game's calls (main thread) ----------------------------------------------

std::shared_ptr<AdObject> LocalAdNetwork::Handle(AdObject& object) {
  // The base class keeps the video's owner private, so this uses the aliasing constructor: the
  // result points at the video but owns a share of the network. Weak pointers made from it expire
  // with the network.
  if (object.kind() == AdObject::Kind::RewardedVideo)
    return std::shared_ptr<AdObject>(shared_from_this(), &object);
  if (object.kind() == AdObject::Kind::Banner) {
    for (auto& b : Banners())
      if (b.get() == &object) return b;
  } else {
    for (auto& i : Interstitials())
      if (i.get() == &object) return i;
  }
  return nullptr;
}

void LocalAdNetwork::OnLoad(AdObject& object) {
  std::shared_ptr<AdObject> target = Handle(object);
  if (!target) return;
  // A banner or interstitial keeps the title of its first load, while the video moves on to the
  // next title with each load.
  if (!mTitleOf.count(object.id()) || object.kind() == AdObject::Kind::RewardedVideo)
    mTitleOf[object.id()] = mNextTitle++ % HouseAdArt::kTitles;
  // Copied now: if the game loads again before the answer comes, the answer still names the
  // earlier load and is dropped.
  const unsigned long long load = object.loadNumber();
  std::weak_ptr<AdObject> weak = target;
  const float failure = mSettings.failureRate;
  const float fill = mSettings.fillRate;
  // The dice are thrown on the worker thread when the answer is due.
  Schedule(mSettings.loadDelay, [this, weak, load, failure, fill] {
    std::uniform_real_distribution<float> roll(0.0f, 1.0f);
    AdEventArgs event;
    event.load = load;
    // The second roll happens only if the first did not fail, so the chances multiply: failureRate
    // 0.2 and fillRate 0.5 give 20% network errors, 40% no fill and 40% loaded.
    if (roll(mDice) < failure) {
      event.kind = AdEventKind::FailedToLoad;
      event.message = kNetworkErrorMessage;
    } else if (!(roll(mDice) < fill)) {
      event.kind = AdEventKind::FailedToLoad;
      event.message = kNoFillMessage;
    } else {
      event.kind = AdEventKind::Loaded;
    }
    Post(weak, std::move(event));
  });
}

void LocalAdNetwork::OnShow(AdObject& object) {
  std::shared_ptr<AdObject> target = Handle(object);
  if (!target) return;
  // One full-screen advert at a time: a new one takes the place of the old.
  if (mOpenInterstitial || mVideoOpen) CloseFullScreen();
  // Counted up only after CloseFullScreen has stored the old number. When show 4 is replaced,
  // mClosedShow becomes 4 and the new show is 5: the timer of 4 finds 4 >= 4 and pays nothing, the
  // timer of 5 finds 4 < 5 and pays.
  ++mShowNumber;
  if (object.kind() == AdObject::Kind::Interstitial) {
    mOpenInterstitial = target;
    PostLater(0.0f, target, {AdEventKind::Opening});
  } else {
    mVideoOpen = true;
    mVideoPaid = false;
    mVideoStart = Clock::now();
    mVideoTitle = mTitleOf[object.id()];
    PostLater(0.0f, target, {AdEventKind::Opening});
    PostLater(0.0f, target, {AdEventKind::Started});
    const uint64_t show = mShowNumber;
    std::weak_ptr<AdObject> weak = target;
    // Runs on the worker when the playing time is over, so it compares show numbers and leaves
    // mVideoOpen to the main thread.
    Schedule(mSettings.videoSeconds, [this, weak, show] {
      if (mClosedShow.load() >= show) return;  // closed before the end: no reward
      AdEventArgs paid{AdEventKind::Rewarded};
      paid.reward = Reward{"coins", 1.0};
      Post(weak, std::move(paid));
    });
  }
  UpdateView();
}

void LocalAdNetwork::OnChanged(AdObject& object) {
  // A destroyed interstitial leaves the screen; its closed event goes nowhere.
  if (object.isDestroyed() && mOpenInterstitial.get() == &object) mOpenInterstitial.reset();
  UpdateView();
}

// The timer only posts the reward; the paid flag is set here, on the main thread, once the event
// has arrived. UpdateView then swaps the countdown for the reward line.
void LocalAdNetwork::OnDelivered(AdObject& object, const AdEventArgs& event) {
  if (object.kind() == AdObject::Kind::RewardedVideo && event.kind == AdEventKind::Rewarded && mVideoOpen)
    mVideoPaid = true;
  UpdateView();
}

void LocalAdNetwork::CloseFullScreen() {
  // Stored first, so a timer that falls due from here on finds its show closed.
  mClosedShow.store(mShowNumber);
  if (mOpenInterstitial) {
    PostLater(0.0f, mOpenInterstitial, {AdEventKind::Closed});
    mOpenInterstitial.reset();
  }
  if (mVideoOpen) {
    mVideoOpen = false;
    PostLater(0.0f, Handle(RewardBasedVideo()), {AdEventKind::Closed});
  }
  UpdateView();
}

void LocalAdNetwork::ClickAdvert(AdObject& object) {
  std::shared_ptr<AdObject> target = Handle(object);
  if (!target) return;
  if (object.kind() == AdObject::Kind::Banner) {
    // A banner opens its store page over the game and leaves it.
    PostLater(0.0f, target, {AdEventKind::Opening});
    PostLater(0.0f, target, {AdEventKind::LeavingApplication});
    PostLater(0.0f, target, {AdEventKind::Closed});
  } else {
    // A full-screen advert is already open, so a click only reports leaving the game, and the
    // advert stays up.
    PostLater(0.0f, target, {AdEventKind::LeavingApplication});
  }
}

float LocalAdNetwork::videoSecondsLeft() const {
  if (!mVideoOpen || mVideoPaid) return 0.0f;
  const float played = std::chrono::duration<float>(Clock::now() - mVideoStart).count();
  // Held at 0 while the reward is still on its way through the queue. With videoSeconds 5 and 1.8
  // s played it gives 3.2.
  return std::max(0.0f, mSettings.videoSeconds - played);
}

int LocalAdNetwork::visibleBannerCount() const {
  int n = 0;
  for (const auto& b : Banners()) n += b->visible();
  return n;
}

// --- pictures and widgets (main thread) -------------------------------------------

std::shared_ptr<Texture2D> LocalAdNetwork::Picture(int title, HouseAdFormat format) {
  const auto key = std::make_pair(title, static_cast<int>(format));
  // A cached null is a hit too, so a texture that could not be made is not tried again every
  // frame.
  if (auto it = mPictures.find(key); it != mPictures.end()) return it->second;
  RgbaImage image;
  if (!mSettings.folder.empty()) {
    std::ifstream in(mSettings.folder / HouseAdArt::FileName(title, format), std::ios::binary);
    if (in) {
      std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      ImageDecodeResult decoded = ImageDecoder::Decode(bytes);
      if (decoded) image = std::move(decoded.image);
    }
  }
  // Still empty when the folder is unset, or the file is missing or does not decode.
  if (image.pixels.empty()) image = HouseAdArt::Draw(title, format);
  TextureResult made = Texture2D::Create(image.width, image.height, std::move(image.pixels));
  std::shared_ptr<Texture2D> texture = made.texture;
  if (texture) texture->SetName(HouseAdArt::FileName(title, format));
  mPictures[key] = texture;
  return texture;
}

LocalAdNetwork::View& LocalAdNetwork::EnsureView() {
  if (!mView) mView = std::make_unique<View>();
  View& v = *mView;
  // Without a runtime the View comes back with an empty root, so the caller has to test it.
  if (v.root || !Runtime::Exists()) return v;
  // Drops handles left from an earlier root, banner slots included, before the tree is built anew.
  v = View{};
  Scene& scene = SceneManager::Get().persistentScene();
  SceneObject& root = scene.CreateObject("HouseAds");
  root.SetLayer(std::string_view("UI"));
  root.AddComponent<UIRect>().SetStretched();
  // shared_from_this gives the base type, hence the cast, and needs a shared_ptr that already owns
  // the network.
  root.AddComponent<HouseAdsView>().network = std::static_pointer_cast<LocalAdNetwork>(shared_from_this());
  v.root = root;

  auto closeButton = [this](SceneObject& parent) {
    SceneObject& close = Child(parent, "Close");
    close.AddComponent<UIRect>().SetAnchored({1.0f, 1.0f}, {90.0f, 90.0f}, {-30.0f, -30.0f});
    close.AddComponent<UIImage>().color = Color(0.1f, 0.1f, 0.12f, 0.85f);
    UIText& x = close.AddComponent<UIText>("X");
    x.fontSize = 54;
    close.AddComponent<UIButton>().onClick.AddListener("HouseAds.Close", [this] { CloseFullScreen(); });
  };

  SceneObject& inter = Child(root, "HouseInterstitial");
  inter.AddComponent<UIRect>().SetStretched();
  inter.AddComponent<UIPanel>().background = Color(0.02f, 0.02f, 0.05f, 0.92f);
  SceneObject& interPicture = Child(inter, "Advert");
  interPicture.AddComponent<UIRect>().SetStretched(60.0f);
  UIImage& ip = interPicture.AddComponent<UIImage>();
  ip.preserveAspect = true;
  interPicture.AddComponent<UIButton>().onClick.AddListener("HouseAds.Click", [this] {
    if (mOpenInterstitial) ClickAdvert(*mOpenInterstitial);
  });
  v.interstitialPicture = ip;
  closeButton(inter);
  inter.SetActive(false);
  v.interstitial = inter;

  SceneObject& video = Child(root, "HouseVideo");
  video.AddComponent<UIRect>().SetStretched();
  video.AddComponent<UIPanel>().background = Color(0.0f, 0.0f, 0.0f, 1.0f);
  SceneObject& videoPicture = Child(video, "Advert");
  videoPicture.AddComponent<UIRect>().SetStretched(0.0f);
  UIImage& vp = videoPicture.AddComponent<UIImage>();
  vp.preserveAspect = true;
  videoPicture.AddComponent<UIButton>().onClick.AddListener("HouseAds.Click",
                                                            [this] { ClickAdvert(RewardBasedVideo()); });
  v.videoPicture = vp;
  SceneObject& hero = Child(video, "Hero");
  v.heroRect = hero.AddComponent<UIRect>();
  v.heroRect->SetAnchored({0.5f, 0.5f}, {480.0f, 300.0f});
  v.hero = hero.AddComponent<UIImage>();
  v.hero->preserveAspect = true;
  SceneObject& bar = Child(video, "Progress");
  bar.AddComponent<UIRect>().SetAnchored({0.5f, 0.0f}, {1600.0f, 16.0f}, {0.0f, 40.0f});
  UIImage& progress = bar.AddComponent<UIImage>();
  progress.type = ImageType::Filled;
  progress.fillMethod = FillMethod::Horizontal;
  progress.color = Color(1.0f, 0.8f, 0.15f, 1.0f);
  v.progress = progress;
  SceneObject& countdown = Child(video, "Countdown");
  countdown.AddComponent<UIRect>().SetAnchored({0.5f, 1.0f}, {600.0f, 90.0f}, {0.0f, -30.0f});
  v.countdown = countdown.AddComponent<UIText>();
  v.countdown->fontSize = 48;
  SceneObject& reward = Child(video, "RewardLine");
  reward.AddComponent<UIRect>().SetAnchored({0.5f, 0.0f}, {1200.0f, 110.0f}, {0.0f, 120.0f});
  v.rewardLine = reward.AddComponent<UIText>();
  v.rewardLine->fontSize = 64;
  v.rewardLine->color = Color(1.0f, 0.85f, 0.2f, 1.0f);
  closeButton(video);
  video.SetActive(false);
  v.video = video;
  return v;
}

void LocalAdNetwork::UpdateView() {
  if (!Runtime::Exists()) return;
  const bool anything = mOpenInterstitial || mVideoOpen || visibleBannerCount() > 0;
  if (!anything && (!mView || !mView->root)) return;  // nothing to draw yet
  // Once the view exists this runs even with nothing to show, because the steps below also hide
  // widgets.
  View& v = EnsureView();
  if (!v.root) return;

  // Banners: one widget per visible banner, at its anchor or pixel position.
  std::vector<std::shared_ptr<BannerView>> banners = Banners();
  for (auto it = v.banners.begin(); it != v.banners.end();) {
    const bool held = std::any_of(banners.begin(), banners.end(),
                                  [&](const auto& b) { return b->id() == it->first && !b->isDestroyed(); });
    if (!held) {
      if (it->second) Destroy(*it->second);
      it = v.banners.erase(it);
    } else {
      ++it;
    }
  }
  for (const auto& banner : banners) {
    if (banner->isDestroyed()) continue;
    // The lookup adds an empty slot for a new id, so a banner not yet visible has it erased again.
    Ref<SceneObject>& slot = v.banners[banner->id()];
    if (!slot) {
      if (!banner->visible()) {
        v.banners.erase(banner->id());
        continue;
      }
      SceneObject& o = Child(*v.root, "HouseBanner" + std::to_string(banner->id()));
      const AdSize size = banner->size();
      const Vector2 box = size.smart
                              ? Vector2(UIRect::kReferenceWidth, kSmartBannerHeightDp * kCanvasPixelsPerDp)
                              : Vector2(size.width * kCanvasPixelsPerDp, size.height * kCanvasPixelsPerDp);
      UIRect& rect = o.AddComponent<UIRect>();
      if (banner->placedAtPixels()) {
        // Scales screen pixels to the canvas; the bound of 1 avoids dividing by zero. y changes
        // sign because the banner counts down from the top and the canvas counts up: on the
        // 1080-high canvas and a 720-pixel-high screen, y = 40 gives -60.
        const float sx = UIRect::kReferenceWidth / static_cast<float>(std::max(Screen::width(), 1));
        const float sy = UIRect::kReferenceHeight / static_cast<float>(std::max(Screen::height(), 1));
        rect.SetAnchored({0.0f, 1.0f}, box, {banner->x() * sx, -banner->y() * sy});
      } else {
        rect.SetAnchored(AnchorOf(banner->position()), box);
      }
      UIImage& image = o.AddComponent<UIImage>();
      image.texture = Picture(mTitleOf[banner->id()], FormatOf(size));
      // A share held by the listener would keep the banner in Banners() after the game dropped it,
      // and its widget would stay.
      std::weak_ptr<BannerView> weak = banner;
      o.AddComponent<UIButton>().onClick.AddListener("HouseAds.Click", [this, weak] {
        if (auto b = weak.lock()) ClickAdvert(*b);
      });
      slot = o;
    }
    slot->SetActive(banner->visible());
  }

  // The interstitial over everything.
  v.interstitial->SetActive(mOpenInterstitial != nullptr);
  if (mOpenInterstitial)
    v.interstitialPicture->texture = Picture(mTitleOf[mOpenInterstitial->id()], HouseAdFormat::FullScreen);

  // The rewarded video: poster, the hero crossing it, the countdown, then the reward line.
  v.video->SetActive(mVideoOpen);
  if (mVideoOpen) {
    const int title = mVideoTitle;  // the next load may already have picked another
    auto drawn = [](std::shared_ptr<Texture2D>& texture, RgbaImage (*draw)(int), int t) {
      if (!texture) {
        RgbaImage art = draw(t);
        texture = Texture2D::Create(art.width, art.height, std::move(art.pixels)).texture;
      }
      return texture;
    };
    v.videoPicture->texture = drawn(mVideoBackdrop[title], &HouseAdArt::DrawVideoBackdrop, title);
    v.hero->texture = drawn(mHero[title], &HouseAdArt::DrawHero, title);
    const float played = std::chrono::duration<float>(Clock::now() - mVideoStart).count();
    const float phase = std::clamp(played / mSettings.videoSeconds, 0.0f, 1.0f);
    // Each hero keeps to its ground: the tug on the water, the plane in the sky, the cart on the floor.
    const float ground[HouseAdArt::kTitles] = {-110.0f, 60.0f, -260.0f};
    const float bob[HouseAdArt::kTitles] = {8.0f, 40.0f, 0.0f};
    // x runs from -700 to 700: 2 s into a 5 s video the phase is 0.4 and x is -140. The bob
    // follows the time played, so its pace does not depend on the video's length.
    v.heroRect->offset =
        Vector2(-700.0f + 1400.0f * phase, ground[title] + bob[title] * std::sin(played * 3.0f));
    v.progress->SetFillAmount(mVideoPaid ? 1.0f : phase);
    // Rounded up for the text, so 3.2 s left reads 4 s and 0 appears only when the time is out.
    const float left = videoSecondsLeft();
    v.countdown->text =
        mVideoPaid ? std::string() : "Reward in " + std::to_string(static_cast<int>(std::ceil(left))) + " s";
    v.rewardLine->text = mVideoPaid ? "Reward earned" : "";
  }
}

}  // namespace pc
