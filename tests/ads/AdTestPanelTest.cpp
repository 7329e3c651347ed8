/*
 * Checks that the advert test panel only passes its buttons on to AdManager, and that the manager
 * outlives a scene change. Each press is compared with the manager's own list of requests, which
 * is cleared beforehand so that exactly one entry may appear.
 */
#include <gtest/gtest.h>

#include "AdsFixture.h"
#include "ads/AdTestPanel.h"

namespace pc {
namespace {

using test::AdsFixture;

class AdTestPanelTest : public AdsFixture {};

TEST_F(AdTestPanelTest, EachButtonCallsItsOperationOfTheManager) {
  struct Case {
    void (AdTestPanel::*press)();
    const char* request;  // empty: nothing is asked
  };
  // The strings must match the manager's request texts exactly, arguments included.
  const Case cases[] = {
      {&AdTestPanel::LoadInterstitial, "RequestInterstitial(false)"},
      {&AdTestPanel::ShowInterstitial, "ShowInterstitial()"},
      {&AdTestPanel::LoadBanner, "RequestBanner()"},
      {&AdTestPanel::ShowBanner, "ShowBannerAd()"},
      {&AdTestPanel::HideBanner, "HideBannerAd()"},
      {&AdTestPanel::DestroyBanner, "DestroyBannerAd()"},
      {&AdTestPanel::ShowRewardedVideo, "ShowRewardBasedVideo()"},
      {&AdTestPanel::LoadRewardedBasedVideo, ""},
  };
  AdTestPanel* panel = nullptr;
  Start({}, [&](Scene& s) { panel = &s.CreateObject("AdTestPanel").AddComponent<AdTestPanel>(); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    ads->ClearRequests();
    // The scripted SDK's calls are not cleared, so their number is noted to show that a press
    // added none.
    const size_t calls = sdk->calls().size();
    (panel->*c.press)();
    // An empty string starts with its terminating zero, which is false here:
    // LoadRewardedBasedVideo must reach neither the manager nor the SDK.
    if (*c.request) {
      EXPECT_EQ(ads->requests(), (std::vector<std::string>{c.request}));
    } else {
      EXPECT_TRUE(ads->requests().empty());
      EXPECT_EQ(sdk->calls().size(), calls);
    }
  }
}

TEST_F(AdTestPanelTest, SceneLoadLoadsItsSceneAndTheManagerComesAlong) {
  AdTestPanel* panel = nullptr;
  Start({}, [&](Scene& s) {
    panel = &s.CreateObject("AdTestPanel").AddComponent<AdTestPanel>();
    panel->sceneToLoad = "Next";
  });
  // The scene has to be registered under the panel's sceneToLoad before SceneLoad asks for it.
  rt.runtime.scenes().Register("Next", [](Scene& s) { s.CreateObject("Marker"); });
  panel->SceneLoad();
  rt.Frames(1);
  EXPECT_EQ(rt.runtime.scenes().activeSceneName(), "Next");
  // The same pointer as before the load: the first manager was kept, not replaced by a new one.
  EXPECT_EQ(AdManager::instance.get(), ads);
}

}  // namespace
}  // namespace pc
