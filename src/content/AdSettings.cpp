/*
 * Carries the advert settings, which are held as text, over to the objects that use them. One path
 * copies ids straight onto an AdManager; the other picks an AdNetwork and, for the local one,
 * turns the text into numbers. A bad value costs a warning and gives way to a fallback, so a
 * network is still returned.
 */
#include "content/AdSettings.h"

#include <cstdlib>

#include "ads/AdManager.h"
#include "platform/ads/LocalAdNetwork.h"
#include "platform/ads/ScriptedAdNetwork.h"
#include "platform/core/Log.h"

namespace pc {

namespace {

// The text is parsed only after CheckValue returns an empty reason; otherwise the reason is logged
// and `fallback` returned.
float NumberSetting(const char* key, const std::string& value, float fallback) {
  if (std::string why = Settings::CheckValue(key, value); !why.empty()) {
    Log::Warning("Settings: " + why + "; using " + std::to_string(fallback));
    return fallback;
  }
  return Settings::Number(value, fallback);
}

}  // namespace

void ConfigureAdManager(AdManager& manager, const Settings& settings) {
  manager.ANDROID_AppId = settings.adAppId;
  manager.ANDROID_BannerId = settings.adBannerId;
  manager.ANDROID_InterstitialId = settings.adInterstitialId;
  manager.ANDROID_RewardedId_Fuel = settings.adRewardedFuelId;
  manager.ANDROID_RewardedId_Vehicle = settings.adRewardedVehicleId;
  manager.testAppId = settings.adTestAppId;
  manager.testBannerId = settings.adTestBannerId;
  manager.testInterstitialId = settings.adTestInterstitialId;
  manager.testRewardedId = settings.adTestRewardedId;
  manager.testAds = settings.adTestMode == "1";
}

std::filesystem::path HouseAdFolder() {
  // A variable that is set but empty counts as unset, so the path never becomes a bare "ads".
  const char* dir = std::getenv("PC_ASSET_DIR");
  std::filesystem::path base =
      dir && *dir ? std::filesystem::path(dir) : std::filesystem::path(PC_ASSET_DIR_DEFAULT);
  return base / "ads";
}

std::shared_ptr<AdNetwork> MakeAdNetwork(bool windowed, const Settings& settings) {
  std::string choice = settings.adNetwork;
  if (choice != "auto" && choice != "local" && choice != "scripted") {
    Log::Warning("Settings: " + Settings::CheckValue("adNetwork", choice) + "; using auto");
    choice = "auto";
  }
  // Runs after the check above, so an unknown choice, by now "auto", is also settled by
  // `windowed`.
  if (choice == "auto") choice = windowed ? "local" : "scripted";
  if (choice == "scripted") return std::make_shared<ScriptedAdNetwork>();
  // Fresh settings supply the default delay and video length.
  const Settings defaults;
  LocalAdNetworkSettings local;
  local.loadDelay =
      NumberSetting("adLoadDelay", settings.adLoadDelay, Settings::Number(defaults.adLoadDelay, 1.5f));
  local.fillRate = NumberSetting("adFillRate", settings.adFillRate, 1.0f);
  local.failureRate = NumberSetting("adFailureRate", settings.adFailureRate, 0.0f);
  local.videoSeconds = NumberSetting("adVideoSeconds", settings.adVideoSeconds,
                                     Settings::Number(defaults.adVideoSeconds, 5.0f));
  local.folder = HouseAdFolder();
  return std::make_shared<LocalAdNetwork>(local);
}

}  // namespace pc
