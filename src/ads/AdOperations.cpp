// The advert manager's operations by name, for scenarios and authored bindings.
#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

#include "ads/AdManager.h"
#include "ads/AdTestPanel.h"
#include "platform/ads/LocalAdNetwork.h"
#include "platform/ads/ScriptedAdNetwork.h"
#include "platform/core/Engine.h"

namespace pc {

namespace {

// Trims spaces only and keeps empty pieces, so the result has one part more than the text has
// commas: "2, 6,true" gives "2", "6" and "true", while "2,6," gives three parts with an empty last
// one. RequestBannerBy picks the banner form by that count.
std::vector<std::string> SplitCommas(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t comma = text.find(',', start);
    std::string part = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    while (!part.empty() && part.front() == ' ') part.erase(part.begin());
    while (!part.empty() && part.back() == ' ') part.pop_back();
    parts.push_back(part);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return parts;
}

// Accepts the text only when all of it is one finite number. strtof stops at the first character
// it cannot use, so "5x" leaves end on the 'x' and is refused; "inf" and "nan" do parse and are
// caught by isfinite. Empty text needs its own test because end then already stands on the
// terminator.
std::optional<float> ReadFloat(const std::string& s) {
  char* end = nullptr;
  const float v = std::strtof(s.c_str(), &end);
  if (s.empty() || *end != '\0' || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::optional<bool> ReadBool(const std::string& s) {
  if (s == "true" || s == "1") return true;
  if (s == "false" || s == "0") return false;
  return std::nullopt;
}

// "" the plain request; "size,position,hide" (numbers 0..5 and 0..6, true/false);
// "width,height,x,y" the custom size at a pixel position.
void RequestBannerBy(AdManager& m, const std::string& argument) {
  // Only a truly empty argument means the plain request; a single space splits into one part and
  // ends in the error below.
  if (argument.empty()) {
    m.RequestBanner();
    return;
  }
  const std::vector<std::string> parts = SplitCommas(argument);
  if (parts.size() == 3) {
    const std::optional<float> size = ReadFloat(parts[0]), position = ReadFloat(parts[1]);
    const std::optional<bool> hide = ReadBool(parts[2]);
    // The optionals are tested before they are dereferenced, and the range and whole-number tests
    // come before the casts, so a cast never makes an enum value outside the lists. "2.5,6,true"
    // is refused here instead of being cut to size 2.
    if (size && position && hide && *size >= 0 && *size <= 5 && *position >= 0 && *position <= 6 &&
        std::floor(*size) == *size && std::floor(*position) == *position) {
      m.RequestBanner(static_cast<BannerAdSizes>(static_cast<int>(*size)),
                      static_cast<AdPosition>(static_cast<int>(*position)), *hide);
      return;
    }
  } else if (parts.size() == 4) {
    std::optional<float> v[4];
    bool ok = true;
    // After the first part that is not a number, the && skips the rest and leaves their optionals
    // empty, so v may be dereferenced only when ok is true.
    for (int i = 0; i < 4; ++i) ok = ok && (v[i] = ReadFloat(parts[static_cast<size_t>(i)])).has_value();
    if (ok) {
      m.RequestBanner(Vector2(*v[0], *v[1]), Vector2(*v[2], *v[3]));
      return;
    }
  }
  // Both accepted forms return early, so a wrong number of parts and the right number with a bad
  // value end here alike, and no banner is requested.
  Log::Error("AdManager.RequestBanner: '" + argument +
             "' is not empty, 'size,position,hide' (0-5, 0-6, true or false) or 'width,height,x,y'");
}

}  // namespace

void AdManager::RegisterOperations() {
  using M = AdManager;
  // The lambda copies op because the parameter is gone by the time the operation runs. The
  // argument text is ignored.
  auto plain = [](const char* name, void (AdManager::*op)()) {
    Operations::Register<M>("AdManager", name, [op](M& m, const std::string&) { (m.*op)(); });
  };
  Operations::Register<M>("AdManager", "RequestBanner", &RequestBannerBy);
  plain("ShowBannerAd", &AdManager::ShowBannerAd);
  plain("HideBannerAd", &AdManager::HideBannerAd);
  plain("DestroyBannerAd", &AdManager::DestroyBannerAd);
  Operations::Register<M>("AdManager", "RequestInterstitial", [](M& m, const std::string& a) {
    // Empty text is handled before ReadBool, which would refuse it, and means load without
    // showing.
    const std::optional<bool> instantly = a.empty() ? std::optional<bool>(false) : ReadBool(a);
    if (!instantly) {
      Log::Error("AdManager.RequestInterstitial: '" + a + "' is not true or false");
      return;
    }
    m.RequestInterstitial(*instantly);
  });
  plain("ShowInterstitial", &AdManager::ShowInterstitial);
  Operations::Register<M>("AdManager", "RequestRewardedVideo",
                          [](M& m, const std::string& a) { m.RequestRewardedVideo(a); });
  plain("ShowRewardBasedVideo", &AdManager::ShowRewardBasedVideo);

  // The SDK's side, for scripted runs: raise an event on the scripted network, or
  // press the local network's close button.
  Operations::Register<M>("AdSdk", "Raise", [](M& m, const std::string& a) {
    // The cast gives null on any other kind of network, so events can be raised by name only on
    // the scripted one.
    auto* scripted = dynamic_cast<ScriptedAdNetwork*>(&m.network());
    if (!scripted) {
      Log::Error("AdSdk.Raise: the game is not on the scripted advert network");
      return;
    }
    // RaiseByName hands back its error as text, and an empty text means there is nothing to
    // report.
    if (std::string error = scripted->RaiseByName(a); !error.empty()) Log::Error("AdSdk.Raise: " + error);
  });
  Operations::Register<M>("AdSdk", "Close", [](M& m, const std::string&) {
    // On another kind of network this does nothing and logs nothing, unlike Raise.
    if (auto* local = dynamic_cast<LocalAdNetwork*>(&m.network())) local->CloseFullScreen();
  });

  using P = AdTestPanel;
  auto panel = [](const char* name, void (AdTestPanel::*op)()) {
    Operations::Register<P>("AdTestPanel", name, [op](P& p, const std::string&) { (p.*op)(); });
  };
  panel("LoadInterstitial", &AdTestPanel::LoadInterstitial);
  panel("ShowInterstitial", &AdTestPanel::ShowInterstitial);
  panel("LoadBanner", &AdTestPanel::LoadBanner);
  panel("ShowBanner", &AdTestPanel::ShowBanner);
  panel("HideBanner", &AdTestPanel::HideBanner);
  panel("DestroyBanner", &AdTestPanel::DestroyBanner);
  panel("ShowRewardedVideo", &AdTestPanel::ShowRewardedVideo);
  panel("LoadRewardedBasedVideo", &AdTestPanel::LoadRewardedBasedVideo);
  panel("SceneLoad", &AdTestPanel::SceneLoad);
}

}  // namespace pc
