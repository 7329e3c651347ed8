/*
 * Builds the promotion objects of a scene: a manager given its feed addresses and package names,
 * and rows of banner buttons that press their own handlers. The settings are read when AddManager
 * runs, so loading and overriding them belongs before that call. AddButtons does not touch the
 * manager; a handler gets just a banner number and the choice of set.
 */
#include "content/PromoBanners.h"

#include <cstdlib>
#include <filesystem>

#include "content/Settings.h"
#include "platform/core/Engine.h"
#include "platform/core/Operations.h"
#include "platform/ui/UIButton.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIRect.h"
#include "promo/IAS_CacheNames.h"
#include "promo/IAS_Handler.h"
#include "promo/IAS_Manager.h"

#ifndef PC_ASSET_DIR_DEFAULT
#define PC_ASSET_DIR_DEFAULT "assets"
#endif

namespace pc {

std::string PromoBanners::ResolveFeedURL(std::string_view setting) {
  constexpr std::string_view kFile = "file:";
  if (setting.substr(0, kFile.size()) != kFile || setting.substr(kFile.size(), 2) == "//")
    return std::string(setting);
  const char* dir = std::getenv("PC_ASSET_DIR");
  // A variable that is set but empty counts as unset.
  std::filesystem::path base =
      dir && *dir ? std::filesystem::path(dir) : std::filesystem::path(PC_ASSET_DIR_DEFAULT);
  std::error_code ec;
  // Normalising works on the text alone, so "." and ".." are folded even when the file does not
  // exist. The error_code overload keeps a failed lookup of the working directory from throwing.
  std::filesystem::path file =
      std::filesystem::absolute(base / setting.substr(kFile.size()), ec).lexically_normal();
  return FileURLFor(file.string());
}

IAS_Manager& PromoBanners::AddManager(Scene& scene) {
  const Settings& settings = Settings::Current();
  IAS_Manager& manager = scene.CreateObject("IAS_Manager").AddComponent<IAS_Manager>();
  manager.IAS_AdURL = ResolveFeedURL(settings.promoFeedUrl);
  // The fallback takes the address already resolved above, so both sets then read the same feed.
  manager.IAS_AdURL_Backscreen = settings.promoFeedUrlBackscreen.empty()
                                     ? manager.IAS_AdURL
                                     : ResolveFeedURL(settings.promoFeedUrlBackscreen);
  manager.BundleID = settings.bundleId;
  manager.PackagePrefix1 = settings.packagePrefix;
  manager.PackagePrefix2 = settings.packagePrefix2;
  // The first promotion screen moves on to its next app at every refill.
  manager.isAd1 = true;
  return manager;
}

std::vector<IAS_Handler*> PromoBanners::AddButtons(Scene& scene, SceneNode& panel, bool backscreen, int count,
                                                   const Row& row) {
  std::vector<IAS_Handler*> buttons;
  // Three buttons of 400 with gaps of 40 take 3 * 400 + 2 * 40 = 1280.
  const float width = count * row.size.x + (count - 1) * row.spacing;
  for (int i = 0; i < count; ++i) {
    const std::string name = (backscreen ? "BackscreenBanner" : "MainBanner") + std::to_string(i + 1);
    SceneObject& obj = scene.CreateObject(name, &panel);
    obj.SetLayer(std::string_view("UI"));
    // Starts at the row's left edge and steps to the centre of button i. With the 1280 row and
    // offset 0 the centres are -440, 0 and 440.
    const float x = row.offset.x - width * 0.5f + row.size.x * 0.5f + i * (row.size.x + row.spacing);
    obj.AddComponent<UIRect>().SetAnchored(row.anchor, row.size, {x, row.offset.y});
    UIImage& image = obj.AddComponent<UIImage>();
    image.preserveAspect = true;
    IAS_Handler& handler = obj.AddComponent<IAS_Handler>();
    handler.bannerID = i + 1;
    handler.backscreen_ad = backscreen;
    // The listener holds a Ref and tests it, so a press after the handler is gone does nothing.
    obj.AddComponent<UIButton>().onClick.AddListener("IAS_Handler.FncBtnPress",
                                                     [h = Ref<IAS_Handler>(handler)] {
                                                       if (h) h->FncBtnPress();
                                                     });
    buttons.push_back(&handler);
  }
  return buttons;
}

void PromoBanners::RegisterOperations() {
  // These operations take no argument, so the text passed along is ignored.
  Operations::Register<IAS_Manager>("IAS_Manager", "ResetMainBanners",
                                    [](IAS_Manager& m, const std::string&) { m.ResetMainBanners(); });
  Operations::Register<IAS_Manager>("IAS_Manager", "ResetBackscreenBanners",
                                    [](IAS_Manager& m, const std::string&) { m.ResetBackscreenBanners(); });
  Operations::Register<IAS_Manager>("IAS_Manager", "CleanOldCacheData",
                                    [](IAS_Manager& m, const std::string&) { m.CleanOldCacheData(); });
  Operations::Register<IAS_Manager>("IAS_Manager", "UpdateInstalledPackages",
                                    [](IAS_Manager& m, const std::string&) { m.UpdateInstalledPackages(); });
}

}  // namespace pc
