/*
 * Follows the advert settings from text to use: Settings::Parse checks them line by line,
 * MakeAdNetwork turns them into a network with its timing, and ConfigureAdManager copies the ids
 * and test mode into the manager. Values stay strings in Settings, so numbers are checked again
 * when the network is made.
 */
#include <gtest/gtest.h>

#include "HeadlessRuntime.h"
#include "ads/AdManager.h"
#include "content/AdSettings.h"
#include "platform/ads/LocalAdNetwork.h"
#include "platform/ads/ScriptedAdNetwork.h"

namespace pc {
namespace {

TEST(AdSettingsTest, AdvertSettingsAreCheckedWhenReadAndKeepTheirDefaultsWhenWrong) {
  SettingsReadResult read = Settings::Parse(
      "adTestMode = 1\n"
      "adNetwork = local\n"
      "adLoadDelay = 0.25\n"
      "adFillRate = 1.5\n"
      "adFailureRate = often\n"
      "adVideoSeconds = 0\n"
      "adNetwork = remote\n"
      "adTestBannerId = my-test-banner\n");
  EXPECT_EQ(read.settings.adTestMode, "1");
  EXPECT_EQ(read.settings.adNetwork, "local");
  EXPECT_EQ(read.settings.adLoadDelay, "0.25");
  EXPECT_EQ(read.settings.adFillRate, Settings{}.adFillRate);
  EXPECT_EQ(read.settings.adTestBannerId, "my-test-banner");
  EXPECT_EQ(read.errors, (std::vector<std::string>{
                             "line 4: 'adFillRate' must be a number from 0 to 1, not '1.5'",
                             "line 5: 'adFailureRate' must be a number from 0 to 1, not 'often'",
                             "line 6: 'adVideoSeconds' must be a number from 0.1 to 600, not '0'",
                             "line 7: 'adNetwork' must be auto, local or scripted, not 'remote'",
                         }));
}

TEST(AdSettingsTest, TheSettingsChooseTheNetworkAndItsTiming) {
  test::HeadlessRuntime rt;
  Settings s;
  // With adNetwork left at its default, the first argument decides: false gives the scripted
  // network, true the local one.
  EXPECT_NE(dynamic_cast<ScriptedAdNetwork*>(MakeAdNetwork(false, s).get()), nullptr) << "headless: scripted";
  auto windowed = std::dynamic_pointer_cast<LocalAdNetwork>(MakeAdNetwork(true, s));
  ASSERT_NE(windowed, nullptr);
  EXPECT_EQ(windowed->settings().loadDelay, 1.5f);
  EXPECT_EQ(windowed->settings().folder.filename(), "ads");

  // A named network wins over that argument, so "local" is built even for false, and "scripted"
  // below even for true.
  s.adNetwork = "local";
  s.adFillRate = "0";
  s.adLoadDelay = "-3";  // set past the file's checks (the command line); the default holds
  auto local = std::dynamic_pointer_cast<LocalAdNetwork>(MakeAdNetwork(false, s));
  ASSERT_NE(local, nullptr);
  // 0 is the lower end of the allowed range and is kept, not taken for a missing value.
  EXPECT_EQ(local->settings().fillRate, 0.0f);
  EXPECT_EQ(local->settings().loadDelay, 1.5f);
  EXPECT_TRUE(rt.log.Contains("'adLoadDelay' must be a number from 0 to 600, not '-3'"));
  s.adNetwork = "scripted";
  EXPECT_NE(dynamic_cast<ScriptedAdNetwork*>(MakeAdNetwork(true, s).get()), nullptr);
}

TEST(AdSettingsTest, TheBuildsIdsAndTestModeReachTheManager) {
  test::HeadlessRuntime rt;
  Settings s;
  s.adTestMode = "1";
  s.adTestAppId = "test-app";
  AdManager* m = nullptr;
  rt.Load("S", [&](Scene& scene) { m = &scene.CreateObject("AdManager").AddComponent<AdManager>(); });
  ConfigureAdManager(*m, s);
  // Test mode does not replace the real ids: they are stored beside the test ones, and testAds is
  // set as well.
  EXPECT_EQ(m->ANDROID_AppId, s.adAppId);
  EXPECT_EQ(m->ANDROID_BannerId, s.adBannerId);
  EXPECT_EQ(m->ANDROID_InterstitialId, s.adInterstitialId);
  EXPECT_EQ(m->ANDROID_RewardedId_Fuel, s.adRewardedFuelId);
  EXPECT_EQ(m->ANDROID_RewardedId_Vehicle, s.adRewardedVehicleId);
  EXPECT_EQ(m->testAppId, "test-app");
  EXPECT_EQ(m->testRewardedId, s.adTestRewardedId);
  EXPECT_TRUE(m->testAds);
}

}  // namespace
}  // namespace pc
