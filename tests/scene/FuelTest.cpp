/*
 * Plays the fuel countdown second by second in game time, from a full tank through the empty one
 * to the refill and the restart. The tests read the tick count, the gauges, the panels and the
 * list of advert requests. Most of them jump to half a second after a chosen tick, where neither
 * neighbouring tick can blur the result. Some set the count to 0 by hand to reach the fuel-end
 * window without waiting two minutes.
 */
#include <gtest/gtest.h>

#include <string>

#include "GamePlayFixture.h"
#include "scene/GameManager.h"
#include "scene/SavedProgress.h"

namespace pc {
namespace {

using test::GamePlayFixture;

// An advert manager whose interstitial has always loaded.
class ReadyAdManager : public AdManager {
 public:
  // The answer that makes the game skip its request at 60 ticks left.
  bool IsInterstitialReady() const override { return true; }
};

class FuelTest : public GamePlayFixture {
 protected:
  // Runs to the middle of the gap after fuel tick `tick` (tick 1 comes 1 s after the start).
  void RunToAfterTick(int tick) { RunToSinceStart(tick + 0.5); }
  bool EngineRunning() const { return car()->engineRunning(); }
};

// Each tick takes 1 from the count, and the tick that finds it at 0 stops the car. A tank of 120
// therefore lasts until tick 121.
TEST_F(FuelTest, AFullTankStopsTheCarOnTick121AndTheWindowRefillsItsGaugeInFiveSeconds) {
  Start();
  ASSERT_EQ(gm->count, 120);
  ASSERT_EQ(gm->fill_Image->fillAmount(), 1.0f);

  RunToAfterTick(1);
  EXPECT_EQ(gm->count, 119);
  EXPECT_FLOAT_EQ(gm->fill_Image->fillAmount(), 1.0f - 0.0084f);

  RunToAfterTick(119);
  EXPECT_EQ(gm->count, 1);
  // 119 steps of 0.0084 take 0.9996, so a sliver of 0.0004 is left; the 120th brings the sum to
  // 1.008 and the gauge stops at 0.
  EXPECT_GT(gm->fill_Image->fillAmount(), 0.0f);
  RunToAfterTick(120);
  EXPECT_EQ(gm->count, 0);
  EXPECT_EQ(gm->fill_Image->fillAmount(), 0.0f) << "120 steps of 0.0084 empty the gauge";
  EXPECT_TRUE(EngineRunning()) << "the car still drives until the next tick";
  EXPECT_TRUE(camera()->enabled());

  ASSERT_TRUE(RunUntil([&] { return !EngineRunning(); }, 1.0f));
  const double stopped = SinceStart();
  EXPECT_NEAR(stopped, 121.0, 0.03) << "tick 121 ends the fuel";
  EXPECT_FALSE(camera()->enabled()) << "the view freezes";
  EXPECT_FALSE(gm->GamePlayPanel->showing());
  EXPECT_FALSE(gm->fuelTimerRunning());

  ASSERT_TRUE(RunUntil([&] { return gm->Fuel_Panel->showing(); }, 3.0f));
  // Measured from the moment the engine stopped, not from the start, so the small error in the
  // stop does not add up.
  EXPECT_NEAR(SinceStart() - stopped, 2.0, 0.03);
  EXPECT_EQ(gm->fill_img_on_panel->fillAmount(), 0.0f);
  // Children 2 and 3 stay hidden until the refill ends; child 2 is the button that refuels.
  EXPECT_FALSE(ChildShowing(gm->Fuel_Panel, 2));
  EXPECT_FALSE(ChildShowing(gm->Fuel_Panel, 3));
  EXPECT_TRUE(ChildShowing(gm->Fuel_Panel, 0)) << "only the two controls hide";
  EXPECT_EQ(ads().requests().back(), "ShowBannerAd()");
  const double opened = SinceStart();
  // Taken before the refill ends, so the later check sees just the one click that its end plays.
  const int clicksBefore = CountClicks(GameManager::kClickVolume);

  ASSERT_TRUE(RunUntil([&] { return !gm->Fill_fuel_start; }, 6.0f));
  EXPECT_NEAR(SinceStart() - opened, 5.0, 0.05);
  EXPECT_TRUE(ChildShowing(gm->Fuel_Panel, 2));
  EXPECT_TRUE(ChildShowing(gm->Fuel_Panel, 3));
  EXPECT_EQ(gm->fill_Image->fillAmount(), 1.0f);
  EXPECT_EQ(gm->fill_img_on_panel->fillAmount(), 1.0f);
  EXPECT_EQ(CountClicks(GameManager::kClickVolume), clicksBefore + 1);
  EXPECT_EQ(gm->count, 0) << "no tick runs while the tank is out";
}

TEST_F(FuelTest, RefuelRestartsTheDriveAndShowsTheInterstitialBehindTheLoadingPanel) {
  Start();
  gm->count = 0;
  // Fill_fuel_start is also false before the window opens, so the panel must be showing too. Up to
  // 1 s to the tick, 2 s to the window and 5 s of refill fit well within 12 s.
  ASSERT_TRUE(RunUntil([&] { return gm->Fuel_Panel->showing() && !gm->Fill_fuel_start; }, 12.0f));
  ads().ClearRequests();

  gm->Fuel_Panel->node().GetChild(2)->owner().GetComponent<UIButton>()->Press();
  EXPECT_TRUE(gm->GamePlayPanel->showing());
  EXPECT_FALSE(gm->Fuel_Panel->showing());
  EXPECT_TRUE(camera()->enabled());
  EXPECT_TRUE(EngineRunning());
  EXPECT_EQ(gm->count, 120);
  EXPECT_TRUE(gm->loading_advert_panel->showing());
  // The whole list is compared: at the press the banner goes, and the interstitial has not been
  // asked for yet.
  EXPECT_EQ(ads().requests(), (std::vector<std::string>{"DestroyBannerAd()"}));

  const double refuelled = Time::time();
  rt.Seconds(1.05f);
  EXPECT_EQ(gm->count, 119) << "the timer starts again, first tick after 1 s";
  ASSERT_TRUE(RunUntil([&] { return CountRequests("ShowInterstitial()") == 1; }, 2.0f));
  // All three times count from the press: the advert at 2 s, the loading panel gone at 3 s, the
  // next request at 6 s.
  EXPECT_NEAR(Time::time() - refuelled, 2.0, 0.03);
  ASSERT_TRUE(RunUntil([&] { return !gm->loading_advert_panel->showing(); }, 2.0f));
  EXPECT_NEAR(Time::time() - refuelled, 3.0, 0.03);
  ASSERT_TRUE(RunUntil([&] { return CountRequests("RequestInterstitial(false)") == 1; }, 4.0f));
  EXPECT_NEAR(Time::time() - refuelled, 6.0, 0.03);
  EXPECT_EQ(CountRequests("RequestBanner(2,6,true)"), 0) << "refuelling loads no new banner";
}

TEST_F(FuelTest, TheInterstitialIsRequestedAtSixtyTicksLeftOnlyWhenNoneIsReady) {
  struct Case {
    bool ready;
    // Includes the request made at the start of the visit. That one is cleared before counting, so
    // the checks subtract 1: no advert ready gives 2 - 1 = 1, a ready one 1 - 1 = 0.
    int requestsAfterTick60;
  };
  for (const Case c : {Case{false, 2}, Case{true, 1}}) {
    SCOPED_TRACE(c.ready ? "an interstitial is ready" : "none is ready");
    Start([&](Scene& s) {
      if (c.ready) s.CreateObject("ReadyAds").AddComponent<ReadyAdManager>();
    });
    // Makes sure that the case really runs with its own kind of manager, since one left from the
    // round before would make the result meaningless.
    ASSERT_EQ(dynamic_cast<ReadyAdManager*>(&ads()) != nullptr, c.ready);
    ads().ClearRequests();
    RunToAfterTick(59);
    EXPECT_EQ(gm->count, 61);
    EXPECT_EQ(CountRequests("RequestInterstitial(false)"), 0);
    RunToAfterTick(60);
    EXPECT_EQ(gm->count, 60);
    EXPECT_EQ(CountRequests("RequestInterstitial(false)"), c.requestsAfterTick60 - 1);
    RunToAfterTick(100);
    EXPECT_EQ(CountRequests("RequestInterstitial(false)"), c.requestsAfterTick60 - 1) << "only at 60";
    // The next visit brings a fresh advert manager of the case's kind.
    Destroy(ads().owner());
    // The destroyed manager goes at the end of a frame, so one has to pass before the next Start.
    rt.Frames(1);
  }
}

// The reward is paid with 10 ticks left; the extra tank then drains from 120 while the main gauge
// stays full.
TEST_F(FuelTest, AVideoRewardDrainsAnExtraTankFirstWithoutInterstitialRequests) {
  Start();
  RunToAfterTick(110);
  ASSERT_EQ(gm->count, 10);

  gm->WatchRewardVideoAD();
  // A default of -1 tells a key that was never written from a stored 0.
  EXPECT_EQ(SavedProgress::GetInt("AdForCar", -1), 0);
  EXPECT_EQ(SavedProgress::GetInt("AdForFuel", -1), 1);
  EXPECT_EQ(ads().requests().back(), "ShowRewardBasedVideo()");

  // The advert manager's reward handler pays it.
  gm->RewardForFuel();
  EXPECT_TRUE(gm->ExtraFueling);
  EXPECT_EQ(gm->count, 120);
  EXPECT_EQ(gm->fill_Image->fillAmount(), 1.0f);
  EXPECT_EQ(gm->extraFuelFillImg->fillAmount(), 1.0f);
  EXPECT_FALSE(gm->VideoIconFor2xFuel->owner().activeSelf());
  EXPECT_EQ(SavedProgress::GetInt("TotalVideosWatched", -1), 1);
  EXPECT_EQ(ads().requests().back(), "RequestRewardedVideo(Fuel)");

  const int showsBefore = CountRequests("ShowRewardBasedVideo()");
  gm->WatchRewardVideoAD();
  EXPECT_EQ(CountRequests("ShowRewardBasedVideo()"), showsBefore) << "a second press while it drains";
  // Counted anew here because the extra tank passes 60 left too and must not add to it.
  const int interstitials = CountRequests("RequestInterstitial(false)");

  // 120 extra ticks (passing 60 left), then the 121st hands over to the main tank.
  RunToAfterTick(110 + 120);
  EXPECT_TRUE(gm->ExtraFueling);
  EXPECT_EQ(gm->count, 0);
  EXPECT_EQ(gm->fill_Image->fillAmount(), 1.0f) << "the main tank waits";
  EXPECT_EQ(CountRequests("RequestInterstitial(false)"), interstitials) << "the extra tank never asks";
  RunToAfterTick(110 + 121);
  EXPECT_FALSE(gm->ExtraFueling);
  // The main tank starts again at 120, not at the 10 ticks left before the reward.
  EXPECT_EQ(gm->count, 120);
  EXPECT_EQ(gm->extraFuelFillImg->fillAmount(), 0.0f);
  EXPECT_TRUE(gm->VideoIconFor2xFuel->owner().activeSelf());
  EXPECT_TRUE(EngineRunning());

  // Tick 291 is 60 ticks into the main tank, which now asks for its interstitial once.
  RunToAfterTick(110 + 121 + 60);
  EXPECT_EQ(gm->count, 60);
  EXPECT_EQ(CountRequests("RequestInterstitial(false)"), interstitials + 1);
}

TEST_F(FuelTest, PauseStopsTheTankAndTheRefill) {
  Start();
  RunToAfterTick(10);
  ASSERT_EQ(gm->count, 110);
  gm->Pause_Resume();
  // The frames keep running while the game clock stands still, so 30 s would cost 30 ticks if the
  // timer ignored the pause.
  rt.Seconds(30.0f);
  EXPECT_EQ(gm->count, 110);
  gm->Pause_Resume();
  // The pause began half a second after tick 10, so 1 s of play passes tick 11 and no other.
  rt.Seconds(1.0f);
  EXPECT_EQ(gm->count, 109);

  gm->count = 0;
  ASSERT_TRUE(RunUntil([&] { return gm->Fill_fuel_start; }, 4.0f));
  // One second into the five-second refill the gauge is partly full, so a refill that went on
  // during the pause would show.
  rt.Seconds(1.0f);
  const float fill = gm->fill_Image->fillAmount();
  EXPECT_GT(fill, 0.0f);
  gm->Pause_Resume();
  rt.Seconds(10.0f);
  EXPECT_EQ(gm->fill_Image->fillAmount(), fill);
  EXPECT_TRUE(gm->Fill_fuel_start);
}

}  // namespace
}  // namespace pc
