/*
 * Checks the advert manager from both sides: what it asks of the advert SDK, and what it does when
 * the SDK reports back. A scripted SDK stands in for the network and keeps its calls as text in
 * order, so most tests start a manager, make a request, raise an event and compare the call list,
 * the log or the banner's state. Start-up itself makes SDK calls, so a test either clears the
 * list, notes its length or looks only at its end. The manager outlives scene loads while reward
 * receivers do not, and several tests rest on that difference.
 */
#include <gtest/gtest.h>

#include <thread>

#include "AdsFixture.h"
#include "platform/audio/AudioListener.h"

namespace pc {
namespace {

using test::AdsFixture;
using test::RewardReceiver;

class AdManagerTest : public AdsFixture {};

// Each case gets its own SDK and manager. In test mode both purposes share one id, so only the
// case with the build's ids can show that vehicle is requested before fuel.
TEST_F(AdManagerTest, StartUpInitialisesTheSdkOnceAndAsksForVehicleThenFuel) {
  struct Case {
    bool testMode;
    const char* appId;
    const char* firstUnit;
    const char* secondUnit;
    const char* carUnit;  // RequestRewardedVideo("Car") right after start-up
  };
  // The last column follows from the order at start-up: "Car" is not a known purpose, so the unit
  // stays at the one requested last, which is fuel-id in the first row.
  const Case cases[] = {
      {false, "app-id", "vehicle-id", "fuel-id", "fuel-id"},
      {true, AdManager::kTestAppId, AdManager::kTestRewardedId, AdManager::kTestRewardedId,
       AdManager::kTestRewardedId},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.testMode ? "test mode" : "the build's ids");
    // A new SDK per case starts with an empty call list and no handlers, which the exact counts
    // below rely on. It must be current before Start, because the manager initialises the SDK
    // while starting.
    sdk = std::make_shared<ScriptedAdNetwork>();
    AdNetwork::SetCurrent(sdk);
    Start([&](AdManager& m) { m.testAds = c.testMode; });
    EXPECT_EQ(CallsSinceClear(),
              (std::vector<std::string>{std::string("Initialize(") + c.appId + ")",
                                        std::string("RewardBasedVideo.LoadAd(") + c.firstUnit + ")",
                                        std::string("RewardBasedVideo.LoadAd(") + c.secondUnit + ")"}));
    EXPECT_EQ(ads->rewardBasedVideo, &sdk->RewardBasedVideo());
    // A second subscription would run the reward handler twice for one event.
    EXPECT_EQ(sdk->RewardBasedVideo().OnAdRewarded.handlerCount(), 1u);
    EXPECT_TRUE(ads->requests().empty()) << "the start-up's own requests are not the game's";

    ads->RequestRewardedVideo("Car");
    EXPECT_EQ(sdk->calls().back(), std::string("RewardBasedVideo.LoadAd(") + c.carUnit + ")")
        << "a word of its own keeps the unit of the request before";
    ads->RequestRewardedVideo("fuel");
    EXPECT_EQ(ads->adUnitId, c.carUnit) << "purposes are case-sensitive";
    // A known purpose does move the unit: in the first case it goes from fuel-id back to
    // vehicle-id.
    ads->RequestRewardedVideo("Vehicle");
    EXPECT_EQ(ads->adUnitId, c.testMode ? AdManager::kTestRewardedId : "vehicle-id");
    rt.Frames(5);
    EXPECT_EQ(CountCalls(std::string("Initialize(") + c.appId + ")"), 1) << "later frames initialise nothing";
    // The old manager has to be gone before the next case starts its own, since a manager that
    // finds an earlier one removes itself.
    Destroy(ads->owner());
    rt.Frames(1);
  }
}

// One scene holds a receiver for each purpose, so every row also shows that the other receiver is
// left unpaid.
TEST_F(AdManagerTest, TheStoredFlagsChooseWhoTheRewardPays) {
  struct Case {
    int car, fuel;
    int carPaid, fuelPaid;
  };
  // Columns are the car flag, the fuel flag, then the payments expected for car and fuel. The car
  // flag is looked at first, so 1,1 pays only the car. Just the value 1 counts as set: with 2,1
  // the car flag is passed over and fuel is paid.
  const Case cases[] = {{1, 1, 1, 0}, {0, 0, 0, 0}, {0, 1, 0, 1}, {1, 0, 1, 0}, {2, 1, 0, 1}};
  int carPaid = 0, fuelPaid = 0;
  Start({}, [&](Scene& s) {
    auto& car = s.CreateObject("Garage").AddComponent<RewardReceiver>();
    car.forCar = true;
    car.paid = &carPaid;
    s.CreateObject("City").AddComponent<RewardReceiver>().paid = &fuelPaid;
  });
  for (const Case& c : cases) {
    SCOPED_TRACE("AdForCar " + std::to_string(c.car) + ", AdForFuel " + std::to_string(c.fuel));
    // Both counters restart so that the expected values are per video, not running totals.
    carPaid = fuelPaid = 0;
    SetFlags(c.car, c.fuel);
    // No close, load or show separates the videos in this loop, so opening alone has to mark a new
    // one; otherwise a later row's reward could be dropped as a repeat.
    RaiseVideo(AdEventKind::Opening);  // each video opens before it pays
    RaiseVideo(AdEventKind::Rewarded);
    EXPECT_EQ(carPaid, c.carPaid);
    EXPECT_EQ(fuelPaid, c.fuelPaid);
    // The default of -1 tells a removed key from a stored 0.
    EXPECT_EQ(KeyValueStore::Default().GetInt("AdForCar", -1), c.car) << "the flags stay stored";
  }
  // The total stays at 0 even after the 0,0 row, where nobody was paid.
  EXPECT_EQ(TotalVideos(), 0) << "the controllers count their own videos";
}

// Payment is limited to one per video, not one per manager: the repeat is dropped and counted, and
// a following video pays as usual.
TEST_F(AdManagerTest, ARewardThatArrivesTwiceForOneVideoPaysOnce) {
  int fuelPaid = 0;
  Start({}, [&](Scene& s) { s.CreateObject("City").AddComponent<RewardReceiver>().paid = &fuelPaid; });
  SetFlags(0, 1);
  RaiseVideo(AdEventKind::Loaded);
  ads->ShowRewardBasedVideo();
  RaiseVideo(AdEventKind::Opening);
  RaiseVideo(AdEventKind::Rewarded);
  RaiseVideo(AdEventKind::Rewarded);
  EXPECT_EQ(fuelPaid, 1);
  EXPECT_EQ(ads->repeatedRewardsDropped(), 1);
  EXPECT_TRUE(
      rt.log.Contains("HandleRewardBasedVideoRewarded: a second reward for the same video is ignored"));

  // This second video is never reported as opening, so the steps from close to show must be enough
  // to allow a new payment.
  RaiseVideo(AdEventKind::Closed);
  RaiseVideo(AdEventKind::Loaded);
  ads->ShowRewardBasedVideo();
  RaiseVideo(AdEventKind::Rewarded);
  EXPECT_EQ(fuelPaid, 2) << "the next video pays again";
}

// The flag names a receiver that went away with its scene. The manager then adds the video to the
// stored total itself, so the player's watched video is not lost.
TEST_F(AdManagerTest, ARewardForAControllerWhoseSceneIsGoneIsCountedAndLoggedNeverDelivered) {
  struct Case {
    bool forCar;
    const char* line;
  };
  for (const Case c : {Case{false,
                            "HandleRewardBasedVideoRewarded: the driving scene is not loaded; the video is "
                            "counted in TotalVideosWatched"},
                       Case{true,
                            "HandleRewardBasedVideoRewarded: the garage is not loaded; the video is counted "
                            "in TotalVideosWatched"}}) {
    SCOPED_TRACE(c.forCar ? "garage" : "driving scene");
    // The receiver holds a pointer to this local. Loading the next scene drops the receiver before
    // the variable goes out of scope.
    int paid = 0;
    Start({}, [&](Scene& s) {
      auto& r = s.CreateObject("Controller").AddComponent<RewardReceiver>();
      r.forCar = c.forCar;
      r.paid = &paid;
    });
    // The total is compared with its value before the reward, because it may carry over from the
    // first case. The manager's own counter is compared with 1, since each case has a new manager.
    const int before = TotalVideos();
    SetFlags(c.forCar ? 1 : 0, c.forCar ? 0 : 1);
    // The player leaves for another scene; the advert manager comes along.
    rt.Load("Second", [](Scene& s) { s.CreateObject("Nothing"); });
    rt.Frames(1);
    // Fatal on purpose: the lines below go on using the pointer taken before the scene change.
    ASSERT_EQ(AdManager::instance.get(), ads);
    RaiseVideo(AdEventKind::Rewarded);
    EXPECT_EQ(paid, 0);
    EXPECT_EQ(TotalVideos(), before + 1);
    EXPECT_EQ(ads->rewardsCountedWithoutScene(), 1);
    EXPECT_TRUE(rt.log.Contains(c.line));
    Destroy(ads->owner());
    rt.Frames(1);
  }
}

TEST_F(AdManagerTest, TheCustomSizeIsCutTowardZeroAndAlwaysUsesTheBuildsBannerId) {
  Start([](AdManager& m) { m.testAds = true; });
  // Cutting drops the fraction without rounding: 320.9 by 50.5 becomes 320 by 50, and 10.7, 20.2
  // becomes 10, 20. The recorded request keeps the uncut numbers.
  ads->RequestBanner(Vector2(320.9f, 50.5f), Vector2(10.7f, 20.2f));
  BannerView& b = *ads->bannerView;
  EXPECT_EQ(b.size(), (AdSize{320, 50}));
  EXPECT_EQ(b.adUnitId(), "banner-id") << "test mode too";
  EXPECT_TRUE(b.placedAtPixels());
  EXPECT_EQ(b.x(), 10);
  EXPECT_EQ(b.y(), 20);
  EXPECT_EQ(ads->requests().back(), "RequestBanner(320.9x50.5,10.7,20.2)");
  EXPECT_EQ(sdk->calls().back(), BannerLabel() + ".LoadAd()");

  // Converting NaN or a float beyond the range of int is undefined in C++, so such values must be
  // dealt with before the cast. Here -0.5 and NaN give 0, 1e30 is held at 1000000, and -3.9
  // becomes -3, where rounding down would give -4.
  ads->RequestBanner(Vector2(-0.5f, std::nanf("")), Vector2(1e30f, -3.9f));
  EXPECT_EQ(ads->bannerView->size(), (AdSize{0, 0})) << "what is not a size reads as nothing";
  EXPECT_EQ(ads->bannerView->x(), 1000000);
  EXPECT_EQ(ads->bannerView->y(), -3);
}

TEST_F(AdManagerTest, ThePlainRequestBuildsTheSdkBannerOfEachSize) {
  struct Case {
    BannerAdSizes size;
    AdSize built;
  };
  const Case cases[] = {
      {BannerAdSizes::StandardBanner_320x50, AdSize::Banner()},
      {BannerAdSizes::LargeBanner_320x100, AdSize{320, 100}},
      {BannerAdSizes::IABMediumRectangle_300x250, AdSize{300, 250}},
      {BannerAdSizes::IABBanner_468x60, AdSize{468, 60}},
      {BannerAdSizes::Leaderboard_728x90, AdSize{728, 90}},
      {BannerAdSizes::SmartBanner, AdSize::SmartBanner()},
  };
  Start([](AdManager& m) { m.bannerAdPosition = AdPosition::BottomRight; });
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.size));
    ads->bannerAdsize = c.size;
    ads->RequestBanner();
    // The reference is taken anew in each pass, because the request has just replaced the previous
    // banner.
    BannerView& b = *ads->bannerView;
    EXPECT_EQ(b.size(), c.built);
    EXPECT_EQ(b.position(), AdPosition::BottomRight);
    EXPECT_EQ(b.adUnitId(), "banner-id");
    EXPECT_TRUE(b.isLoading());
    // Handlers belong to the banner object, so every new banner must be subscribed to once; a
    // missing subscription would leave its events unheard.
    EXPECT_EQ(b.OnAdLoaded.handlerCount(), 1u);
    EXPECT_EQ(b.OnAdLeavingApplication.handlerCount(), 1u);
  }
  // Six requests leave one banner, so each request must release the one before it.
  EXPECT_EQ(sdk->Banners().size(), 1u) << "the manager holds one banner at a time";
}

TEST_F(AdManagerTest, ABannerShowsOnceLoadedUnlessHiddenAndAHiddenOneAppearsOnTheFirstShow) {
  Start([](AdManager& m) { m.loadBannerInStart = true; });
  ASSERT_NE(ads->bannerView, nullptr) << "the plain request at start-up";
  Raise(AdObject::Kind::Banner, AdEventKind::Loaded);
  EXPECT_TRUE(ads->bannerView->visible());

  ads->RequestBanner(BannerAdSizes::IABMediumRectangle_300x250, AdPosition::Center, true);
  EXPECT_EQ(ads->requests(), (std::vector<std::string>{"RequestBanner(2,6,true)"}))
      << "the hide inside the request is not a call of its own";
  // The hide follows the load request, and the SDK has to remember it: the Loaded event below
  // would otherwise make the banner visible.
  EXPECT_EQ(sdk->calls().back(), BannerLabel() + ".Hide()");
  Raise(AdObject::Kind::Banner, AdEventKind::Loaded);
  EXPECT_TRUE(ads->bannerView->isLoaded());
  EXPECT_FALSE(ads->bannerView->visible());
  ads->ShowBannerAd();
  EXPECT_TRUE(ads->bannerView->visible());
  ads->HideBannerAd();
  EXPECT_FALSE(ads->bannerView->visible());
  EXPECT_FALSE(ads->bannerView->isDestroyed()) << "hidden, not released";
}

TEST_F(AdManagerTest, AfterDestroyNothingShowsUntilANewBannerIsRequested) {
  Start();
  ads->RequestBanner(BannerAdSizes::IABMediumRectangle_300x250, AdPosition::Center, true);
  Raise(AdObject::Kind::Banner, AdEventKind::Loaded);
  // A weak pointer, so that the test does not keep the banner alive itself; a shared one would
  // make the later expiry check fail.
  std::weak_ptr<BannerView> released = ads->bannerView;
  // Taken now because the label follows the current banner and would name the new one after the
  // next request.
  const std::string label = BannerLabel();
  ads->DestroyBannerAd();
  ads->ShowBannerAd();
  ads->HideBannerAd();
  ads->ShowBannerAd();
  // Fatal because the next line dereferences the locked pointer, which is null once the banner has
  // expired.
  ASSERT_FALSE(released.expired()) << "the manager still refers to the released banner";
  EXPECT_FALSE(released.lock()->visible());
  EXPECT_EQ(CountCalls(label + ".Show()"), 2) << "the calls go to the released banner";

  ads->RequestBanner(BannerAdSizes::StandardBanner_320x50, AdPosition::Top, false);
  // The first release came from DestroyBannerAd, the second from the new request, which releases
  // whatever banner the manager still holds.
  EXPECT_EQ(CountCalls(label + ".Destroy()"), 2) << "the next request releases it once more";
  EXPECT_TRUE(released.expired()) << "and lets it go";
  Raise(AdObject::Kind::Banner, AdEventKind::Loaded);
  EXPECT_TRUE(ads->bannerView->visible());
}

TEST_F(AdManagerTest, RequestInterstitialTrueAsksToShowBeforeTheLoad) {
  Start();
  ads->RequestInterstitial(true);
  const std::string label = InterstitialLabel();
  const std::vector<std::string> calls = CallsSinceClear();
  // Guards the end() - 3 below. Only the last three calls are compared, as the start-up's calls
  // come before them.
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(calls.end() - 3, calls.end()),
            (std::vector<std::string>{
                "CreateInterstitial(#" + std::to_string(ads->interstitial->id()) + ",inter-id)",
                label + ".LoadAd()", label + ".Show()"}));
  EXPECT_EQ(sdk->showCount(), 0) << "not loaded yet: the SDK shows nothing";
  EXPECT_FALSE(ads->IsInterstitialReady());

  // The count stays at 1, the show made inside the request, because the manager checks for
  // readiness before it calls the SDK.
  ads->ShowInterstitial();
  EXPECT_EQ(CountCalls(label + ".Show()"), 1) << "ShowInterstitial asks only for a loaded one";
  Raise(AdObject::Kind::Interstitial, AdEventKind::Loaded);
  EXPECT_TRUE(ads->IsInterstitialReady());
  ads->ShowInterstitial();
  EXPECT_EQ(sdk->showCount(), 1);
  EXPECT_FALSE(ads->IsInterstitialReady()) << "an interstitial shows once";
  ads->RequestInterstitial(false);
  EXPECT_NE(InterstitialLabel(), label) << "a new request replaces it";
  EXPECT_EQ(CountCalls(label + ".Destroy()"), 1);
}

TEST_F(AdManagerTest, ShowingAVideoWithNothingLoadedAsksForVehicleThenFuelAndShowsNothing) {
  Start();
  // Start-up makes the same two load calls, so they are cleared to prove that the show request
  // causes the ones seen next.
  sdk->ClearCalls();
  ads->ShowRewardBasedVideo();
  EXPECT_EQ(CallsSinceClear(), (std::vector<std::string>{"RewardBasedVideo.LoadAd(vehicle-id)",
                                                         "RewardBasedVideo.LoadAd(fuel-id)"}));
  // The two loads made on the way are the manager's own and do not appear among the game's
  // requests.
  EXPECT_EQ(ads->requests(), (std::vector<std::string>{"ShowRewardBasedVideo()"}));
  EXPECT_EQ(sdk->showCount(), 0);

  // One Loaded event is enough to make the video ready, although two loads were requested.
  RaiseVideo(AdEventKind::Loaded);
  sdk->ClearCalls();
  ads->ShowRewardBasedVideo();
  EXPECT_EQ(CallsSinceClear(), (std::vector<std::string>{"RewardBasedVideo.Show()"}));
  EXPECT_EQ(sdk->showCount(), 1);
}

TEST_F(AdManagerTest, ASecondManagerInALaterSceneLeavesTheFirstUntouched) {
  Start();
  ads->RequestBanner(BannerAdSizes::IABMediumRectangle_300x250, AdPosition::Center, false);
  ads->RequestInterstitial(false);
  Raise(AdObject::Kind::Banner, AdEventKind::Loaded);
  Raise(AdObject::Kind::Interstitial, AdEventKind::Loaded);
  // Kept only to compare identity and visibility; the manager still owns the banner.
  BannerView* banner = ads->bannerView.get();
  const size_t callsBefore = sdk->calls().size();

  rt.Load("Later", [](Scene& s) { Configure(s.CreateObject("AdManager").AddComponent<AdManager>()); });
  rt.Frames(2);
  EXPECT_EQ(AdManager::instance.get(), ads);
  EXPECT_EQ(ads->bannerView.get(), banner);
  EXPECT_TRUE(banner->visible());
  EXPECT_TRUE(ads->IsInterstitialReady());
  EXPECT_EQ(sdk->calls().size(), callsBefore) << "the copy initialises and requests nothing";
  // The search covers the newly loaded scene, and the surviving manager is not found there, so 0
  // means that just the copy is gone.
  EXPECT_EQ(rt.scene().FindObjectsOfType<AdManager>().size(), 0u) << "the copy removed itself";
}

// The SDK may report from any thread, while the manager touches game state. Posting therefore only
// queues an event, and a frame of the main loop delivers it.
TEST_F(AdManagerTest, EventsRaisedOnAnotherThreadAreHandledOnTheMainLoop) {
  Start();
  ads->RequestInterstitial(false);
  std::thread::id handledOn;
  ads->interstitial->OnAdLoaded += [&] { handledOn = std::this_thread::get_id(); };
  std::shared_ptr<AdObject> target = sdk->Latest(AdObject::Kind::Interstitial);
  std::thread network([&] {
    // Two events are queued: a load that must be handled, and a failure whose load number matches
    // no request, which must be dropped without its message reaching the log.
    sdk->Post(target, {AdEventKind::Loaded});
    AdEventArgs failed{AdEventKind::FailedToLoad};
    failed.message = "late";
    failed.load = 99;  // answers no load of it
    sdk->Post(target, failed);
  });
  // After the join both events are certainly queued, so the two checks before the frame show that
  // they wait. A std::thread destroyed while still joinable would end the program.
  network.join();
  EXPECT_FALSE(rt.log.Contains("HandleInterstitialLoaded event received"));
  EXPECT_FALSE(ads->IsInterstitialReady());
  rt.Frames(1);
  EXPECT_TRUE(rt.log.Contains("HandleInterstitialLoaded event received"));
  EXPECT_EQ(handledOn, std::this_thread::get_id());
  EXPECT_TRUE(ads->IsInterstitialReady());
  EXPECT_FALSE(rt.log.Contains("late"));
}

TEST_F(AdManagerTest, EveryAdvertEventWritesItsLineAndNothingIsRequestedAgain) {
  struct Case {
    AdObject::Kind kind;
    AdEventKind event;
    const char* line;
  };
  using K = AdObject::Kind;
  using E = AdEventKind;
  // Rewarded is left out, as it writes no line of this kind; it is checked after the loop.
  const Case cases[] = {
      {K::Banner, E::Loaded, "HandleAdLoaded event received"},
      {K::Banner, E::FailedToLoad, "HandleFailedToReceiveAd event received with message: No fill"},
      {K::Banner, E::Opening, "HandleAdOpened event received"},
      {K::Banner, E::Closed, "HandleAdClosed event received"},
      {K::Banner, E::LeavingApplication, "HandleAdLeftApplication event received"},
      {K::Interstitial, E::Loaded, "HandleInterstitialLoaded event received"},
      {K::Interstitial, E::FailedToLoad,
       "HandleInterstitialFailedToLoad event received with message: No fill"},
      {K::Interstitial, E::Opening, "HandleInterstitialOpened event received"},
      {K::Interstitial, E::Closed, "HandleInterstitialClosed event received"},
      {K::Interstitial, E::LeavingApplication, "HandleInterstitialLeftApplication event received"},
      {K::RewardedVideo, E::Loaded, "HandleRewardBasedVideoLoaded event received"},
      {K::RewardedVideo, E::FailedToLoad,
       "HandleRewardBasedVideoFailedToLoad event received with message: No fill"},
      {K::RewardedVideo, E::Opening, "HandleRewardBasedVideoOpened event received"},
      {K::RewardedVideo, E::Started, "HandleRewardBasedVideoStarted event received"},
      {K::RewardedVideo, E::Closed, "HandleRewardBasedVideoClosed event received"},
      {K::RewardedVideo, E::LeavingApplication, "HandleRewardBasedVideoLeftApplication event received"},
  };
  Start();
  ads->RequestBanner();
  ads->RequestInterstitial(false);
  // Noted after the requests, so any later growth could only come from an event handler asking for
  // a new advert.
  const size_t calls = sdk->calls().size();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Clearing per case lets the loop demand exactly one line, which also catches a handler that
    // is subscribed twice.
    rt.log.Clear();
    Raise(c.kind, c.event, c.event == E::FailedToLoad ? "No fill" : "");
    ASSERT_EQ(rt.log.Lines().size(), 1u);
    EXPECT_EQ(rt.log.Lines()[0].text, c.line);
  }
  rt.log.Clear();
  // No garage exists in this test, so the reward takes the path that only counts the video. That
  // path logs a line of its own, hence the search for the phrase and not for an empty log.
  SetFlags(1, 0);
  RaiseVideo(E::Rewarded);
  EXPECT_EQ(rt.log.Count("event received"), 0) << "the reward writes no event line";
  EXPECT_EQ(sdk->calls().size(), calls) << "no advert is requested again after a failure or a close";
}

// Silence is kept apart from the master volume: adverts mute the mix, and the volume setting can
// be read and changed meanwhile.
TEST_F(AdManagerTest, TheGameIsSilentWhileAFullScreenAdvertShowsAndHearsAgainWhenItCloses) {
  Start();
  AudioListener::SetVolume(0.8f);
  // Reads the volume that the mix really uses, which differs from AudioListener::volume() while an
  // advert is open.
  auto audible = [&] { return audio->CurrentMix().masterVolume; };
  ads->RequestInterstitial(false);
  Raise(AdObject::Kind::Interstitial, AdEventKind::Loaded);
  ads->ShowInterstitial();
  EXPECT_FLOAT_EQ(audible(), 0.8f) << "until the advert opens";
  Raise(AdObject::Kind::Interstitial, AdEventKind::Opening);
  EXPECT_EQ(audible(), 0.0f);
  EXPECT_FLOAT_EQ(AudioListener::volume(), 0.8f) << "the master volume keeps its value";
  Raise(AdObject::Kind::Interstitial, AdEventKind::Closed);
  EXPECT_FLOAT_EQ(audible(), 0.8f);

  RaiseVideo(AdEventKind::Opening);
  EXPECT_EQ(audible(), 0.0f);
  // The new value is stored but stays unheard until the close, when the mix comes back at 1.0 and
  // not at the 0.8 from before the video.
  AudioListener::SetVolume(1.0f);  // the sound switch while the video plays
  EXPECT_EQ(audible(), 0.0f);
  RaiseVideo(AdEventKind::Closed);
  EXPECT_FLOAT_EQ(audible(), 1.0f);

  // An interstitial replaced while it shows takes its silence with it.
  Raise(AdObject::Kind::Interstitial, AdEventKind::Opening);
  EXPECT_EQ(audible(), 0.0f);
  // No Closed event comes for the replaced advert, so releasing it has to lift the silence;
  // otherwise the game would stay mute.
  ads->RequestInterstitial(false);
  EXPECT_FLOAT_EQ(audible(), 1.0f);
}

}  // namespace
}  // namespace pc
