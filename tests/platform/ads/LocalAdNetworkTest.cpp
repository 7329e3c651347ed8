/*
 * Runs the local ad network in a headless runtime and checks loads, interstitials, rewarded videos
 * and banners. The network queues its events until DeliverEvents is called, so WaitFor empties
 * that queue and steps frames while the tests watch both the callbacks and the scene objects drawn
 * for each advert. Every test calls Make first, because WaitFor works on the network that Make
 * stores. Delays and video lengths are checked against the real clock, as lower bounds.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "HeadlessRuntime.h"
#include "platform/ads/LocalAdNetwork.h"
#include "platform/ui/UI.h"

namespace pc {
namespace {

using test::HeadlessRuntime;

class LocalAdNetworkTest : public ::testing::Test {
 protected:
  LocalAdNetworkTest() {
    rt.Load("Ads", [](Scene& s) { s.CreateObject("Root"); });
  }

  std::shared_ptr<LocalAdNetwork> Make(LocalAdNetworkSettings settings) {
    // Replaces whatever seed the caller's settings carry, so random draws made from it repeat from
    // run to run.
    settings.seed = 7;
    sdk = std::make_shared<LocalAdNetwork>(settings);
    return sdk;
  }
  // Runs frames, delivering the network's events as the advert manager would,
  // until `done` holds or `seconds` of real time pass.
  bool WaitFor(const std::function<bool()>& done, double seconds = 5.0) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
      // Handlers run on this thread before the frame, so the frame already sees what they changed.
      // The condition is tested only after both, so even one that already holds costs a delivery
      // and a frame.
      sdk->DeliverEvents();
      rt.Frames(1);
      if (done()) return true;
      // Gives the network's thread real time to work. Frames here do not keep pace with the real
      // clock, so tests must not derive one from the other.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // A condition that came true during the last sleep still counts.
    return done();
  }
  // Adverts are looked up in the persistent scene, not in the "Ads" scene that the fixture loads.
  SceneObject* Widget(const std::string& name) { return SceneManager::Get().persistentScene().Find(name); }
  bool Showing(const std::string& name) {
    SceneObject* o = Widget(name);
    return o && o->activeInHierarchy();
  }
  // Looks only at direct children of the panel. The panel must exist when this is called; without
  // a child named Close the result is null.
  UIButton* CloseButton(const std::string& panel) {
    SceneObject* p = Widget(panel);
    for (SceneNode* child : p->node().children())
      if (child->owner().name() == "Close") return child->owner().GetComponent<UIButton>();
    return nullptr;
  }

  HeadlessRuntime rt;
  std::shared_ptr<LocalAdNetwork> sdk;
};

TEST_F(LocalAdNetworkTest, ALoadAnswersAfterItsDelayFromTheNetworksOwnThread) {
  Make({.loadDelay = 0.15f});
  auto ad = sdk->CreateInterstitial("unit");
  std::thread::id handledOn;
  ad->OnAdLoaded += [&] { handledOn = std::this_thread::get_id(); };
  const auto asked = std::chrono::steady_clock::now();
  ad->LoadAd(AdRequest{});
  // WaitFor empties the queue itself, so the answer may be seen either still queued or already
  // handled. Either ends the wait.
  ASSERT_TRUE(WaitFor([&] { return sdk->pendingEvents() > 0 || ad->IsLoaded(); }));
  // Leaves 10 ms of tolerance under the 150 ms delay.
  EXPECT_GE(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(140));
  ASSERT_TRUE(WaitFor([&] { return ad->IsLoaded(); }));
  EXPECT_EQ(handledOn, std::this_thread::get_id()) << "handled where the queue is emptied";
}

TEST_F(LocalAdNetworkTest, FillAndFailureRatesDecideHowLoadsFail) {
  struct Case {
    float fill;
    float failure;
    const char* message;  // empty: loads
  };
  // The second row has full fill and still fails, so the failure rate applies even when an advert
  // would be available.
  for (const Case c : {Case{0.0f, 0.0f, LocalAdNetwork::kNoFillMessage},
                       Case{1.0f, 1.0f, LocalAdNetwork::kNetworkErrorMessage}, Case{1.0f, 0.0f, ""}}) {
    SCOPED_TRACE(c.message);
    // Each case gets its own network, as the handlers below capture locals that end with this pass
    // of the loop.
    Make({.loadDelay = 0.0f, .fillRate = c.fill, .failureRate = c.failure});
    int answers = 0, failures = 0;
    std::string message;
    RewardBasedVideoAd& video = sdk->RewardBasedVideo();
    video.OnAdLoaded += [&] { ++answers; };
    video.OnAdFailedToLoad += [&](const AdFailedToLoadEventArgs& a) {
      ++answers;
      ++failures;
      message = a.Message;
    };
    for (int i = 0; i < 5; ++i) {
      video.LoadAd(AdRequest{}, "unit");
      // The next load is asked for only after this one is answered, so each request must give
      // exactly one answer.
      ASSERT_TRUE(WaitFor([&] { return answers == i + 1; }));
    }
    // The first character of the message tells the failing rows from the loading one: those expect
    // all 5 loads to fail, the last row expects none.
    EXPECT_EQ(failures, *c.message ? 5 : 0);
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(video.IsLoaded(), !*c.message);
  }
}

TEST_F(LocalAdNetworkTest, AnInterstitialFillsTheScreenUntilItsCloseButtonIsPressed) {
  Make({.loadDelay = 0.0f});
  auto ad = sdk->CreateInterstitial("unit");
  std::vector<std::string> events;
  ad->OnAdOpening += [&] { events.push_back("opening"); };
  ad->OnAdClosed += [&] { events.push_back("closed"); };
  ad->LoadAd(AdRequest{});
  ASSERT_TRUE(WaitFor([&] { return ad->IsLoaded(); }));
  EXPECT_FALSE(Showing("HouseInterstitial"));
  ad->Show();
  // The network reports the interstitial at once, while the advert's own open state is waited for,
  // since WaitFor has to deliver the events first.
  EXPECT_TRUE(sdk->interstitialShowing());
  ASSERT_TRUE(WaitFor([&] { return ad->isOpen(); }));
  ASSERT_TRUE(Showing("HouseInterstitial"));
  // Relies on the picture being the panel's first child.
  const UIImage* picture = Widget("HouseInterstitial")->node().GetChild(0)->owner().GetComponent<UIImage>();
  ASSERT_NE(picture->texture, nullptr);
  EXPECT_EQ(picture->texture->width(), 1280) << "a house advert of the full-screen format";

  ASSERT_NE(CloseButton("HouseInterstitial"), nullptr);
  EXPECT_TRUE(CloseButton("HouseInterstitial")->Press());
  // The panel is gone as soon as the button is pressed, without a frame. The advert's state and
  // its closed event are then waited for.
  EXPECT_FALSE(Showing("HouseInterstitial"));
  ASSERT_TRUE(WaitFor([&] { return !ad->isOpen(); }));
  EXPECT_EQ(events, (std::vector<std::string>{"opening", "closed"}));
}

TEST_F(LocalAdNetworkTest, ARewardedVideoCountsDownPaysAtItsEndAndClosesOnItsButton) {
  Make({.loadDelay = 0.0f, .videoSeconds = 1.0f});
  RewardBasedVideoAd& video = sdk->RewardBasedVideo();
  std::vector<std::string> events;
  video.OnAdOpening += [&] { events.push_back("opening"); };
  video.OnAdStarted += [&] { events.push_back("started"); };
  video.OnAdRewarded += [&](const Reward&) { events.push_back("rewarded"); };
  video.OnAdClosed += [&] { events.push_back("closed"); };
  video.LoadAd(AdRequest{}, "unit");
  ASSERT_TRUE(WaitFor([&] { return video.IsLoaded(); }));
  const auto shown = std::chrono::steady_clock::now();
  video.Show();
  rt.Frames(1);
  ASSERT_TRUE(Showing("HouseVideo"));
  EXPECT_GT(sdk->videoSecondsLeft(), 0.0f);
  // Searching backwards from position 0 can match only at the very start, so this tests the prefix
  // and leaves the seconds shown open.
  EXPECT_EQ(Widget("Countdown")->GetComponent<UIText>()->text.rfind("Reward in ", 0), 0u);
  EXPECT_EQ(Widget("RewardLine")->GetComponent<UIText>()->text, "");

  ASSERT_TRUE(WaitFor([&] { return sdk->videoPaid(); }));
  EXPECT_GE(std::chrono::steady_clock::now() - shown, std::chrono::milliseconds(990));
  // One more frame lets the text catch up with a payment made after the panel was last updated.
  rt.Frames(1);
  EXPECT_EQ(Widget("RewardLine")->GetComponent<UIText>()->text, "Reward earned");
  EXPECT_TRUE(Showing("HouseVideo")) << "the player closes it";
  CloseButton("HouseVideo")->Press();
  // Waiting for all four events first means the comparison below checks their order on a complete
  // list.
  ASSERT_TRUE(WaitFor([&] { return events.size() == 4; }));
  EXPECT_EQ(events, (std::vector<std::string>{"opening", "started", "rewarded", "closed"}));
  EXPECT_FALSE(Showing("HouseVideo"));
}

TEST_F(LocalAdNetworkTest, AVideoClosedBeforeItsEndPaysNothing) {
  Make({.loadDelay = 0.0f, .videoSeconds = 1.0f});
  RewardBasedVideoAd& video = sdk->RewardBasedVideo();
  int rewards = 0, closed = 0;
  video.OnAdRewarded += [&](const Reward&) { ++rewards; };
  video.OnAdClosed += [&] { ++closed; };
  video.LoadAd(AdRequest{}, "unit");
  ASSERT_TRUE(WaitFor([&] { return video.IsLoaded(); }));
  const auto shown = std::chrono::steady_clock::now();
  video.Show();
  sdk->CloseFullScreen();
  // Taken right after the close, so the difference covers only showing and closing, not the waits
  // that follow.
  const auto closedAt = std::chrono::steady_clock::now();
  ASSERT_TRUE(WaitFor([&] { return closed == 1; }));
  // Sleeps past the full 1 s length of the video. The wait after it can never succeed and just
  // delivers events for 50 ms, so a late reward would still be counted.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  WaitFor([] { return false; }, 0.05);
  // (A machine so slow that drawing the video took its whole length would have paid.)
  if (closedAt - shown < std::chrono::milliseconds(900)) {
    EXPECT_EQ(rewards, 0);
  }
}

TEST_F(LocalAdNetworkTest, BannersShowAtTheirAnchorsOnceLoadedAndNotWhileHiddenOrReleased) {
  Make({.loadDelay = 0.0f});
  auto banner = sdk->CreateBanner("unit", AdSize::MediumRectangle(), AdPosition::Center);
  // Hiding comes before loading, so the load has to respect a hidden state that was set earlier.
  banner->Hide();
  banner->LoadAd(AdRequest{});
  ASSERT_TRUE(WaitFor([&] { return banner->isLoaded(); }));
  const std::string name = "HouseBanner" + std::to_string(banner->id());
  EXPECT_FALSE(Showing(name)) << "loaded hidden";
  banner->Show();
  rt.Frames(1);
  ASSERT_TRUE(Showing(name));
  // The scale is 2 canvas units per dp, so 300 x 250 becomes 600 x 500. On a 1920 x 1080 canvas
  // that leaves (1920 - 600) / 2 = 660 at each side and (1080 - 500) / 2 = 290 above and below.
  const CanvasRect box = Widget(name)->GetComponent<UIRect>()->CanvasArea();
  EXPECT_EQ(box, (CanvasRect{660.0f, 290.0f, 600.0f, 500.0f})) << "300 x 250 dp in the middle of the canvas";
  EXPECT_EQ(sdk->visibleBannerCount(), 1);

  auto top = sdk->CreateBanner("unit", AdSize::Banner(), AdPosition::TopLeft);
  top->LoadAd(AdRequest{});
  ASSERT_TRUE(WaitFor([&] { return top->isLoaded(); }));
  rt.Frames(1);
  // The y axis points up: 980 + 100 = 1080 puts the banner against the top edge.
  EXPECT_EQ(Widget("HouseBanner" + std::to_string(top->id()))->GetComponent<UIRect>()->CanvasArea(),
            (CanvasRect{0.0f, 980.0f, 640.0f, 100.0f}));

  banner->Destroy();
  // Show after Destroy must not bring the banner back, so only the top one is still counted.
  banner->Show();
  rt.Frames(2);
  EXPECT_FALSE(Showing(name));
  EXPECT_EQ(sdk->visibleBannerCount(), 1);
}

}  // namespace
}  // namespace pc
