#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include "platform/ads/AdNetwork.h"
#include "platform/ads/HouseAdArt.h"

namespace pc {

class Texture2D;

struct LocalAdNetworkSettings {
  // [Units: s] [Limit: >= 0] how long a load takes before it answers.
  float loadDelay = 1.5f;
  // [Limit: 0..1] share of the loads that get an advert ("No fill" otherwise);
  // 0 plays the game without any advert showing.
  float fillRate = 1.0f;
  // [Limit: 0..1] share of the loads that fail as if the network were down,
  // decided before the fill.
  float failureRate = 0.0f;
  // [Units: s] [Limit: > 0] length of a rewarded video; the reward pays at its end.
  float videoSeconds = 5.0f;
  // The house adverts (HouseAdArt's PNGs); a missing file is drawn at run time.
  std::filesystem::path folder;
  // Seeds the network's own dice (never the game's generator); 0 seeds from the clock.
  uint32_t seed = 0;
};

// The desktop's advert network: it serves the publisher's house adverts. A load
// answers after `loadDelay` real seconds, loaded or failed with a message by the
// fill and failure rates; banners show at their anchors or pixel positions, an
// interstitial fills the screen until its close button is pressed, a rewarded
// video plays for `videoSeconds` with a countdown, pays, and closes on its close
// button (closing early forfeits the reward). A press on an advert itself counts
// as leaving the app.
//
// Threads: the game calls it on the main thread. Loads and everything the adverts
// raise are timed and raised on the network's own worker thread, into the queue
// that DeliverEvents() empties on the main loop. The adverts are drawn as widgets
// of an object that survives scene changes ("HouseAds"), kept up to date by a
// component of it each frame.
class LocalAdNetwork : public AdNetwork {
 public:
  static constexpr const char* kNoFillMessage = "No fill";
  static constexpr const char* kNetworkErrorMessage = "Network error: the house advert server did not answer";

  explicit LocalAdNetwork(LocalAdNetworkSettings settings = {});
  ~LocalAdNetwork() override;

  const LocalAdNetworkSettings& settings() const { return mSettings; }

  // What is on screen, as the widgets show it (main thread).
  bool interstitialShowing() const { return mOpenInterstitial != nullptr; }
  bool videoShowing() const { return mVideoOpen; }
  // [Units: s] of the playing video still to watch; 0 when none plays or it has paid.
  float videoSecondsLeft() const;
  bool videoPaid() const { return mVideoPaid; }
  int visibleBannerCount() const;

  // The player's presses, as the close buttons and the advert pictures call them.
  void CloseFullScreen();
  void ClickAdvert(AdObject& object);

  // Main thread, each frame: keeps the widgets in step with the adverts.
  void UpdateView();

  // The picture of a title in a format (loaded from the folder, else drawn).
  std::shared_ptr<Texture2D> Picture(int title, HouseAdFormat format);

 protected:
  void OnLoad(AdObject& object) override;
  void OnShow(AdObject& object) override;
  void OnChanged(AdObject& object) override;
  void OnDelivered(AdObject& object, const AdEventArgs& event) override;

 private:
  using Clock = std::chrono::steady_clock;
  struct View;

  // Runs `job` on the worker thread `delay` seconds from now.
  void Schedule(float delay, std::function<void()> job);
  void PostLater(float delay, const std::shared_ptr<AdObject>& target, AdEventArgs event);
  void WorkerLoop();
  std::shared_ptr<AdObject> Handle(AdObject& object);
  View& EnsureView();

  LocalAdNetworkSettings mSettings;

  // Worker thread state.
  std::mutex mJobsMutex;
  std::condition_variable mJobsChanged;
  std::multimap<Clock::time_point, std::function<void()>> mJobs;
  bool mStopping = false;
  std::mt19937 mDice;  // worker thread only
  std::atomic<uint64_t> mClosedShow{0};
  std::thread mWorker;

  // Main thread state.
  std::shared_ptr<AdObject> mOpenInterstitial;
  bool mVideoOpen = false;
  bool mVideoPaid = false;
  uint64_t mShowNumber = 0;
  Clock::time_point mVideoStart{};
  int mVideoTitle = 0;  // the playing video's, fixed when it starts
  int mNextTitle = 0;
  std::map<uint64_t, int> mTitleOf;  // advert id -> title
  std::map<std::pair<int, int>, std::shared_ptr<Texture2D>> mPictures;
  std::shared_ptr<Texture2D> mHero[HouseAdArt::kTitles];
  std::shared_ptr<Texture2D> mVideoBackdrop[HouseAdArt::kTitles];
  std::unique_ptr<View> mView;
};

}  // namespace pc
