/*
 * Checks how promo banners get from the settings into a scene. The first test covers the feed
 * address: the default resolves to a sample file in the assets folder, other values pass through.
 * The second makes its own settings current, builds a manager and a row of buttons from them, and
 * then compares fields, click bindings and layout.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "HeadlessRuntime.h"
#include "content/PromoBanners.h"
#include "content/Settings.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIRect.h"
#include "promo/IAS_Handler.h"
#include "promo/IAS_Manager.h"

namespace pc {
namespace {

TEST(PromoBanners, TheDefaultFeedIsTheSampleInTheAssetsFolder) {
  const std::string url = PromoBanners::ResolveFeedURL(Settings().promoFeedUrl);
  // rfind with position 0 can match only at the start, so this tests for a prefix.
  ASSERT_EQ(url.rfind("file:///", 0), 0u) << url;
  EXPECT_TRUE(url.ends_with("/assets/promo/ad/1.json")) << url;
  EXPECT_TRUE(std::filesystem::exists(url.substr(7))) << "the sample feed ships with the game";
  for (const char* kept : {"https://promo.tolvik.example/ad/1.json", "file:///srv/promo/ad/1.json", ""})
    EXPECT_EQ(PromoBanners::ResolveFeedURL(kept), kept);
}

TEST(PromoBanners, ASceneGetsAManagerFromTheSettingsAndARowOfBannerButtons) {
  test::HeadlessRuntime rt;
  Settings settings;
  settings.promoFeedUrl = "https://promo.example/ad/1.json";
  settings.promoFeedUrlBackscreen = "https://promo.example/ad/back.json";
  settings.bundleId = "com.tolvik.other";
  settings.packagePrefix2 = "com.example.";
  // The settings are global and must be in place before AddManager reads them during the load.
  Settings::Use(settings);
  IAS_Manager* manager = nullptr;
  std::vector<IAS_Handler*> buttons;
  rt.Load("Menu", [&](Scene& scene) {
    manager = &PromoBanners::AddManager(scene);
    SceneObject& panel = scene.CreateObject("MenuPanel");
    panel.AddComponent<UIRect>().SetStretched();
    buttons = PromoBanners::AddButtons(scene, panel.node(), true, 3, {.offset = {0, -300}});
  });
  // Defaults return before the first ASSERT, so a failure cannot leak these values into other
  // tests.
  Settings::Use(Settings());
  EXPECT_EQ(manager->IAS_AdURL, "https://promo.example/ad/1.json");
  EXPECT_EQ(manager->IAS_AdURL_Backscreen, "https://promo.example/ad/back.json");
  EXPECT_EQ(manager->BundleID, "com.tolvik.other");
  EXPECT_EQ(manager->PackagePrefix2, "com.example.");
  ASSERT_EQ(buttons.size(), 3u);
  float lastX = -1e9f;
  for (int i = 0; i < 3; ++i) {
    IAS_Handler& h = *buttons[i];
    EXPECT_EQ(h.owner().name(), "BackscreenBanner" + std::to_string(i + 1));
    EXPECT_EQ(h.bannerID, i + 1);
    EXPECT_TRUE(h.backscreen_ad);
    ASSERT_TRUE(h.GetComponent<UIButton>());
    EXPECT_EQ(h.GetComponent<UIButton>()->onClick.bindings()[0].label, "IAS_Handler.FncBtnPress");
    const CanvasRect box = h.GetComponent<UIRect>()->CanvasArea();
    // Allows an overlap of under 1 unit for rounding: after a box at 100 that is 200 wide, the
    // next must start beyond 299.
    EXPECT_GT(box.x, lastX + box.width - 1.0f) << "side by side, not overlapping";
    lastX = box.x;
  }
}

}  // namespace
}  // namespace pc
