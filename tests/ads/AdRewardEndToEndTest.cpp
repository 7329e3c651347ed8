/*
 * Plays the rewarded fuel video through the whole game, from the press on its button to the filled
 * tank. Each test installs its network with AdNetwork::SetCurrent before Start() builds the city.
 * With ScriptedAdNetwork the test raises the SDK's events itself, and a frame must run before
 * their effects are checked. With LocalAdNetwork loading and playback take real time, so those
 * tests wait in RealTimeUntil. Results are read from the fuel state, the stored flags and
 * counters, the log and the mixer's volume.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "content/Settings.h"
#include "platform/ads/LocalAdNetwork.h"
#include "platform/ads/ScriptedAdNetwork.h"
#include "scene/GamePlayFixture.h"
#include "scene/SavedProgress.h"

namespace pc {
namespace {

using test::GamePlayFixture;

// The city as the game builds it, with its advert manager over an SDK the test
// chooses; the player watches the "2x Fuel" video.
class AdRewardEndToEndTest : public GamePlayFixture {
 protected:
  // The current network is shared by the whole process, so it is cleared here to keep one test's
  // SDK out of the next.
  ~AdRewardEndToEndTest() override { AdNetwork::SetCurrent(nullptr); }

  UIButton& FuelVideoButton() { return *Object("VideoIconFor2xFuel").GetComponent<UIButton>(); }
  // Frames with real time passing, for the local network's wall clock.
  bool RealTimeUntil(const std::function<bool()>& done, double seconds = 10.0) {
    // A steady clock keeps the deadline right even if the system time is changed during the wait.
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
      rt.Frames(1);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    // Asked once more after the deadline, so a condition met during the last sleep still counts;
    // with seconds = 0 no frame runs and this is the whole answer.
    return done();
  }
  float Audible() const { return audio->CurrentMix().masterVolume; }
  // Gives null until the object exists, so a caller that may be early has to test the pointer
  // first.
  SceneObject* HouseAds(const std::string& name) { return SceneManager::Get().persistentScene().Find(name); }
};

TEST_F(AdRewardEndToEndTest, AFuelVideoWatchedInTheCityFillsTheExtraTank) {
  auto sdk = std::make_shared<ScriptedAdNetwork>();
  AdNetwork::SetCurrent(sdk);
  Start();
  const std::string fuelUnit = Settings::Current().adRewardedFuelId;
  RunToSinceStart(30.0);
  // The tank has to be below 120 here, or the 120 expected after the reward would prove nothing.
  ASSERT_LT(gm->count, 120);

  // Nothing has loaded yet: the press asks for new videos and pays nothing.
  ASSERT_TRUE(FuelVideoButton().Press());
  // The fallback of -1 tells a flag that was never stored from one stored as 0.
  EXPECT_EQ(SavedProgress::GetInt("AdForFuel", -1), 1);
  EXPECT_EQ(sdk->calls().back(), "RewardBasedVideo.LoadAd(" + fuelUnit + ")");
  EXPECT_EQ(sdk->showCount(), 0);
  EXPECT_FALSE(gm->ExtraFueling);

  // Raise only queues the event; the frame after it delivers it, and only then can a press show
  // the video.
  ASSERT_TRUE(sdk->Raise(AdObject::Kind::RewardedVideo, AdEventKind::Loaded));
  rt.Frames(1);
  ASSERT_TRUE(FuelVideoButton().Press());
  EXPECT_EQ(sdk->showCount(), 1);
  for (AdEventKind e : {AdEventKind::Opening, AdEventKind::Started})
    sdk->Raise(AdObject::Kind::RewardedVideo, e);
  rt.Frames(1);
  EXPECT_EQ(Audible(), 0.0f) << "the video plays over a silent game";
  sdk->Raise(AdObject::Kind::RewardedVideo, AdEventKind::Rewarded);
  sdk->Raise(AdObject::Kind::RewardedVideo, AdEventKind::Rewarded);  // some networks say it twice
  sdk->Raise(AdObject::Kind::RewardedVideo, AdEventKind::Closed);
  rt.Frames(1);
  EXPECT_TRUE(gm->ExtraFueling);
  // Both Rewarded events and Closed arrive in the same frame, so this also covers a repeated
  // reward with no frame in between.
  EXPECT_EQ(gm->count, 120);
  EXPECT_EQ(gm->extraFuelFillImg->fillAmount(), 1.0f);
  EXPECT_FALSE(gm->VideoIconFor2xFuel->owner().activeSelf());
  EXPECT_EQ(SavedProgress::GetInt("TotalVideosWatched", 0), 1) << "paid once, and it counts towards a car";
  EXPECT_EQ(sdk->calls().back(), "RewardBasedVideo.LoadAd(" + fuelUnit + ")") << "the next fuel video";
  EXPECT_EQ(Audible(), 1.0f);
}

TEST_F(AdRewardEndToEndTest, ACarRewardArrivingInTheCityCountsTowardsACarAndPaysNoFuel) {
  auto sdk = std::make_shared<ScriptedAdNetwork>();
  AdNetwork::SetCurrent(sdk);
  Start();
  // The garage asked for this video, then the player drove off before it paid.
  SavedProgress::SetInt("AdForCar", 1);
  // Both flags are set because they decide what a Rewarded event pays: here the car's is up and
  // the fuel's is down, the reverse of a press on the fuel button.
  SavedProgress::SetInt("AdForFuel", 0);
  sdk->Raise(AdObject::Kind::RewardedVideo, AdEventKind::Rewarded);
  rt.Frames(1);
  EXPECT_FALSE(gm->ExtraFueling);
  // The count is stored even though no garage is there to take the reward.
  EXPECT_EQ(SavedProgress::GetInt("TotalVideosWatched", 0), 1);
  EXPECT_TRUE(rt.log.Contains("HandleRewardBasedVideoRewarded: the garage is not loaded"));
}

TEST_F(AdRewardEndToEndTest, TheLocalNetworkPlaysTheVideoWithItsCountdownAndPaysTheTank) {
  // A 0.02 second load and a one second video fit easily into the 10 seconds each wait allows.
  AdNetwork::SetCurrent(std::make_shared<LocalAdNetwork>(
      LocalAdNetworkSettings{.loadDelay = 0.02f, .videoSeconds = 1.0f, .seed = 3}));
  Start();
  ASSERT_TRUE(RealTimeUntil([&] { return ads().rewardBasedVideo->IsLoaded(); }));
  ASSERT_TRUE(FuelVideoButton().Press());
  ASSERT_TRUE(
      RealTimeUntil([&] { return HouseAds("HouseVideo") && HouseAds("HouseVideo")->activeInHierarchy(); }));
  EXPECT_NE(HouseAds("Countdown")->GetComponent<UIText>()->text.find("Reward in"), std::string::npos);
  ASSERT_TRUE(RealTimeUntil([&] { return gm->ExtraFueling; }));
  // The wait ends as soon as the tank is paid; one more frame lets the label catch up before it is
  // read.
  rt.Frames(1);
  EXPECT_EQ(HouseAds("RewardLine")->GetComponent<UIText>()->text, "Reward earned");
  // Earning the reward does not end the video: the game stays silent until Close is pressed.
  EXPECT_EQ(Audible(), 0.0f);
  EXPECT_TRUE(rt.log.Contains("HandleRewardBasedVideoStarted event received"));

  SceneObject* close = nullptr;
  for (SceneNode* child : HouseAds("HouseVideo")->node().children())
    if (child->owner().name() == "Close") close = &child->owner();
  ASSERT_NE(close, nullptr);
  ASSERT_TRUE(close->GetComponent<UIButton>()->Press());
  // The sound comes back in a later frame than the press, so it is waited for.
  ASSERT_TRUE(RealTimeUntil([&] { return Audible() == 1.0f; }));
  EXPECT_FALSE(HouseAds("HouseVideo")->activeInHierarchy());
  EXPECT_EQ(SavedProgress::GetInt("TotalVideosWatched", 0), 1);
}

TEST_F(AdRewardEndToEndTest, AFillRateOfZeroPlaysTheGameWithoutAnyAdvertShowing) {
  // With a fill rate of 0 every load is answered with "No fill", and no delay holds the answer
  // back.
  AdNetwork::SetCurrent(std::make_shared<LocalAdNetwork>(
      LocalAdNetworkSettings{.loadDelay = 0.0f, .fillRate = 0.0f, .seed = 5}));
  Start();
  // The start-up's second request replaced the first on the shared video: one answer.
  ASSERT_TRUE(RealTimeUntil([&] {
    return rt.log.Contains("HandleRewardBasedVideoFailedToLoad event received with message: No fill");
  }));
  ASSERT_TRUE(RealTimeUntil([&] {
    return rt.log.Contains("HandleInterstitialFailedToLoad event received with message: No fill");
  }));
  // Both refusals are in the log by now, so nothing shows because there is no advert, not because
  // a load is still under way.
  ads().ShowBannerAd();
  ads().ShowInterstitial();
  FuelVideoButton().Press();
  rt.Frames(3);
  EXPECT_FALSE(ads().bannerView->visible());
  // The showing state is asked of the local network itself, beneath the manager, hence the cast.
  auto* local = dynamic_cast<LocalAdNetwork*>(&ads().network());
  ASSERT_NE(local, nullptr);
  EXPECT_FALSE(local->interstitialShowing());
  EXPECT_FALSE(local->videoShowing());
  EXPECT_EQ(local->visibleBannerCount(), 0);
  EXPECT_FALSE(gm->ExtraFueling);
}

}  // namespace
}  // namespace pc
