/*
 * Exercises the scripted advert SDK on its own, without a game. An event is posted or raised into
 * a queue and changes an advert, or reaches its handlers, only when DeliverEvents runs. Events for
 * a replaced load or a released advert are dropped there and not counted. A test therefore
 * delivers after posting and before it looks at an advert's state.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/ads/ScriptedAdNetwork.h"

namespace pc {
namespace {

class AdNetworkTest : public ::testing::Test {
 protected:
  // Each test gets its own network, so the queue, the list of calls and the show count start
  // empty.
  std::shared_ptr<ScriptedAdNetwork> sdk = std::make_shared<ScriptedAdNetwork>();
};

TEST_F(AdNetworkTest, EventsWaitInTheQueueAndReachTheirHandlersOnlyOnTheThreadThatDeliversThem) {
  auto banner = sdk->CreateBanner("unit", AdSize::Banner(), AdPosition::Bottom);
  std::thread::id handledOn;
  int loaded = 0;
  banner->OnAdLoaded += [&] {
    ++loaded;
    handledOn = std::this_thread::get_id();
  };
  banner->LoadAd(AdRequest{});
  std::thread network([&] { sdk->Post(banner, {AdEventKind::Loaded}); });
  // The join ends the other thread before anything is checked, so the zero below means the event
  // was queued and not merely late.
  network.join();
  EXPECT_EQ(loaded, 0) << "raised elsewhere, nothing runs until the main loop delivers";
  EXPECT_FALSE(banner->isLoaded());
  EXPECT_EQ(sdk->pendingEvents(), 1u);
  EXPECT_EQ(sdk->DeliverEvents(), 1);
  EXPECT_EQ(loaded, 1);
  EXPECT_EQ(handledOn, std::this_thread::get_id());
  EXPECT_TRUE(banner->visible()) << "a banner that is not hidden shows once it has loaded";
}

TEST_F(AdNetworkTest, ALateAnswerToAnEarlierLoadAndEventsOfReleasedAdvertsAreDropped) {
  auto ad = sdk->CreateInterstitial("unit");
  ad->LoadAd(AdRequest{});
  const unsigned long long first = ad->loadNumber();
  // A second load replaces the first and gets its own number; an event stamped with the first
  // number no longer matches.
  ad->LoadAd(AdRequest{});
  AdEventArgs late{AdEventKind::Loaded};
  late.load = first;
  sdk->Post(ad, late);
  EXPECT_EQ(sdk->DeliverEvents(), 0);
  EXPECT_FALSE(ad->IsLoaded()) << "the answer belongs to a load that was replaced";

  ad->Destroy();
  sdk->Post(ad, {AdEventKind::Loaded});
  EXPECT_EQ(sdk->DeliverEvents(), 0);
  EXPECT_FALSE(ad->IsLoaded());

  std::weak_ptr<InterstitialAd> weak = ad;
  // Posted while the advert still exists and delivered after its last owner has let go, so the
  // queue may hold only a weak reference and must cope with an expired one.
  sdk->Post(ad, {AdEventKind::Loaded});
  ad.reset();
  EXPECT_TRUE(weak.expired()) << "the queue does not keep an advert alive";
  EXPECT_EQ(sdk->DeliverEvents(), 0);
}

TEST_F(AdNetworkTest, AReleasedBannerStaysCallableAndShowsNothing) {
  auto banner = sdk->CreateBanner("unit", AdSize::MediumRectangle(), AdPosition::Center);
  banner->LoadAd(AdRequest{});
  sdk->Post(banner, {AdEventKind::Loaded});
  sdk->DeliverEvents();
  ASSERT_TRUE(banner->visible());
  banner->Destroy();
  banner->Show();
  banner->LoadAd(AdRequest{});
  banner->Destroy();
  EXPECT_FALSE(banner->visible());
  EXPECT_TRUE(banner->isDestroyed());
  EXPECT_FALSE(banner->isLoading()) << "a released banner loads nothing";
  const std::string id = "Banner#" + std::to_string(banner->id());
  // Calls made after the release are still recorded in order, although they have no effect. The
  // size of the medium rectangle appears as 300x250.
  const std::deque<std::string> expected = {
      "CreateBanner(#" + std::to_string(banner->id()) + ",unit,300x250,Center)",
      id + ".LoadAd()",
      id + ".Destroy()",
      id + ".Show()",
      id + ".LoadAd()",
      id + ".Destroy()"};
  EXPECT_EQ(sdk->calls(), expected);
}

TEST_F(AdNetworkTest, FullScreenAdvertsShowOnlyWhenLoadedAndOnlyOnce) {
  RewardBasedVideoAd& video = sdk->RewardBasedVideo();
  EXPECT_EQ(&video, &sdk->RewardBasedVideo()) << "one shared video for the app";
  // Nothing is loaded yet, so the call is ignored and does not count as a show.
  video.Show();
  EXPECT_EQ(sdk->showCount(), 0);
  video.LoadAd(AdRequest{}, "fuel-unit");
  EXPECT_EQ(video.requestedUnitId(), "fuel-unit");
  ASSERT_TRUE(sdk->Raise(AdObject::Kind::RewardedVideo, AdEventKind::Loaded));
  sdk->DeliverEvents();
  EXPECT_TRUE(video.IsLoaded());
  video.Show();
  // The first Show uses up the loaded video, so this one finds nothing to show and the count stays
  // at 1.
  video.Show();
  EXPECT_EQ(sdk->showCount(), 1);
  EXPECT_FALSE(video.IsLoaded());
  int rewards = 0;
  video.OnAdRewarded += [&](const Reward&) { ++rewards; };
  sdk->Raise(AdObject::Kind::RewardedVideo, AdEventKind::Opening);
  // The reward arrives while the video is still open; it is paid at this event and does not wait
  // for the close.
  sdk->Raise(AdObject::Kind::RewardedVideo, AdEventKind::Rewarded);
  sdk->DeliverEvents();
  EXPECT_TRUE(video.isOpen());
  EXPECT_EQ(rewards, 1);
  sdk->Raise(AdObject::Kind::RewardedVideo, AdEventKind::Closed);
  sdk->DeliverEvents();
  EXPECT_FALSE(video.isOpen());
}

TEST_F(AdNetworkTest, AScriptStepNamesTheAdvertAndTheEvent) {
  struct Case {
    const char* step;
    const char* error;  // empty: queued
  };
  auto ad = sdk->CreateInterstitial("unit");
  // Only an interstitial has been created, so the banner step fails for want of a banner, while
  // the video is shared and needs no creating. The words after the event's name become the failure
  // message.
  const Case cases[] = {
      {"interstitial failed No fill", ""},
      {"video started", ""},
      {"banner loaded", "the game holds no banner yet"},
      {"interstitial rewarded", "only a video is rewarded"},
      {"poster loaded", "an advert event starts with banner, interstitial or video, not 'poster'"},
      {"video exploded",
       "there is no advert event 'exploded' (loaded, failed, opening, started, rewarded, closed, left)"},
  };
  for (const Case& c : cases) EXPECT_EQ(sdk->RaiseByName(c.step), c.error) << c.step;
  std::string message;
  ad->OnAdFailedToLoad += [&](const AdFailedToLoadEventArgs& a) { message = a.Message; };
  // The failure was queued before this load and still reaches the handler on delivery, so a script
  // may name the answer ahead of the request.
  ad->LoadAd(AdRequest{});
  sdk->DeliverEvents();
  EXPECT_EQ(message, "No fill");
}

}  // namespace
}  // namespace pc
