#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Component.h"
#include "platform/net/WebRequest.h"
#include "platform/render/Texture2D.h"

namespace pc {

// One promotion screen as the main fill sees it.
struct IAS_Grouping {
  int ScreenID = 0;                  // 1-based
  std::vector<std::string> SlotIDs;  // letters of the slots that may be shown
};

// One banner slot of the promotion feed: a promoted app.
struct IAS_Slot {
  std::string slotid;  // screen digit, then the slot's letter ("1a")
  std::string adurl;   // the store page the banner opens; "=" then the app's package name
  std::string imgurl;  // the banner image, optionally "?" and its version number
};

// A feed that has been read and checked.
struct IAS_Feed {
  std::vector<IAS_Slot> slots;
};

struct IAS_FeedReadResult {
  std::optional<IAS_Feed> feed;
  std::string error;  // one line when there is no feed
};

// Where a banner's image came from in its fill, for dumps and tests.
struct IAS_BannerSource {
  std::string cacheFile;  // the cache file name for its address and version; empty without one
  std::string from;       // "memory", "file", "network", "failed", or empty when not loaded
};

// The scene's cross-promotion manager: decides which of the publisher's other apps
// the banner buttons show. It downloads the promotion feed, fills two banner sets
// (one banner per promotion screen in rotation, and three random "backscreen"
// banners), leaves out the apps already installed, and loads the images through a
// memory cache and a dated file cache. Each scene that uses it carries its own;
// the last one to wake is Instance. Main thread; downloads run in routines.
class IAS_Manager : public Component {
 public:
  static inline Ref<IAS_Manager> Instance;

  // Number of backscreen banners.
  static constexpr int Backscreen_AdLimit = 3;
  // An existing cache file is read instead of downloading.
  static constexpr bool UseCaching = true;
  // Cache files not used for this long are removed. [Units: s]
  static constexpr long long kCacheLifetimeSeconds = 30LL * 24 * 3600;
  // The cache's own folder inside the data folder; the cleaning never looks elsewhere.
  static constexpr const char* kCacheFolderName = "promo-cache";
  // The stored rotation position of screen n is this + (n - 1).
  static constexpr std::string_view kSlotKeyPrefix = "IAS_ADSlot_";

  // The game's own package id: main slots whose link contains it are never shown.
  std::string BundleID = "com.tolvik.patrolcity";
  // The in-memory image cache: base address -> version, and -> image.
  std::map<std::string, int> CachedURLs;
  std::map<std::string, std::shared_ptr<Texture2D>> CachedTextures;
  // Main banner numbers (1-based) whose images are loaded; empty: all.
  std::vector<int> includedScreenIDs;
  std::string IAS_AdURL = "https://promo.tolvik.example/ad/1.json";
  std::string IAS_AdURL_Backscreen = "https://promo.tolvik.example/ad/1.json";
  // Banner n of a set is element n - 1 of each list.
  std::vector<std::string> Main_BannerURLs;
  std::vector<std::string> Main_BannerImageURLs;
  std::vector<std::shared_ptr<Texture2D>> Main_BannerTextures;
  std::vector<std::string> Backscreen_BannerURLs;
  std::vector<std::string> Backscreen_BannerImageURLs;
  std::vector<std::shared_ptr<Texture2D>> Backscreen_BannerTextures;
  bool DebugLogging = false;  // read by nothing
  bool CacheCleanedThisSession = false;
  // The feed of each set once read; kept so refills do not download it again.
  std::optional<IAS_Feed> BackscreenRootNode;
  std::optional<IAS_Feed> MainRootNode;  // slots already reversed
  // Rotation switches of screens 1 to 5: the screen shows its next slot at every fill.
  bool isAd1 = false;
  bool isAd2 = false;
  bool isAd3 = false;
  bool isAd4 = false;
  bool isAd5 = false;
  // The publisher's package-name prefixes, each ending in ".".
  std::string PackagePrefix1 = "com.tolvik.";
  std::string PackagePrefix2 = "com.tolvikstudio.";

  // The cache folder; empty at the first frame means DataFolder()/kCacheFolderName,
  // and no file cache at all when there is no data folder.
  std::filesystem::path CacheFolder;
  // How the feed and the images are fetched: time limits and size caps.
  WebRequestSettings FeedRequest = DefaultFeedRequest();
  WebRequestSettings ImageRequest = DefaultImageRequest();
  // Receives what DebugLog is passed; null (the shipped game) discards it.
  std::function<void(const std::string&)> DebugHook;
  // Per banner, same index as the link lists: the slot id it came from.
  std::vector<std::string> Main_BannerSlotIDs;
  std::vector<std::string> Backscreen_BannerSlotIDs;
  // Per banner, same index as the texture lists: where its image came from.
  std::vector<IAS_BannerSource> Main_BannerSources;
  std::vector<IAS_BannerSource> Backscreen_BannerSources;

  void Awake() override;
  void Start() override;
  // The debug key G refills the main set.
  void Update() override;
  void OnDestroy() override;

  bool Main_IASReady() const { return mMain_IASReady; }
  void SetMain_IASReady(bool ready) { mMain_IASReady = ready; }
  bool Backscreen_IASReady() const { return mBackscreen_IASReady; }
  void SetBackscreen_IASReady(bool ready) { mBackscreen_IASReady = ready; }
  // [Units: s] game time at which each set last became complete; 0 until then.
  float MainLastUpdated() const { return mMainLastUpdated; }
  void SetMainLastUpdated(float time) { mMainLastUpdated = time; }
  float BackscreenLastUpdated() const { return mBackscreenLastUpdated; }
  void SetBackscreenLastUpdated(float time) { mBackscreenLastUpdated = time; }
  const std::vector<std::string>& InstalledApps() const { return mInstalledApps; }
  void SetInstalledApps(std::vector<std::string> apps) { mInstalledApps = std::move(apps); }

  // Refills a complete set with the next rotation (main) or a new random order
  // (backscreen); does nothing while the set is not complete.
  void ResetMainBanners();
  void ResetBackscreenBanners();
  // Banner `bannerIndex` (1-based) of a set; null / empty outside the set.
  std::shared_ptr<Texture2D> GetAdTexture(int bannerIndex, bool isBackscreen);
  std::string GetAdURL(int bannerIndex, bool isBackscreen);
  // The end of every fill: installed apps again, and the cache cleaning once both sets are ready.
  void OnIASComplete();
  void DebugLog(const std::string& Message);
  // Fetches `URL` and lets the answer go.
  void ProcessRequest(const std::string& URL);

  // The image cache.
  bool NeedToDownload(const std::string& URL, int TimeStamp);
  void SetCachedTexture(const std::string& URL, int TimeStamp, std::shared_ptr<Texture2D> DLTexture);
  void CleanOldCacheData();
  // Asks the device for the publisher's installed apps.
  void UpdateInstalledPackages();

  // Reads a feed fetched from `feedURL`; the main set reverses its slots and checks
  // their screen order. Relative image addresses are resolved against `feedURL`
  // (see ResolveImageURL).
  static IAS_FeedReadResult ReadFeed(std::string_view text, bool forMain, std::string_view feedURL = {});
  // The names in one answer of the device's package list: comma-separated, with a
  // trailing separator; blank pieces are dropped.
  static std::vector<std::string> ParseInstalledPackages(std::string_view answer);
  // The cache folder in use; empty when there is no file cache.
  const std::filesystem::path& cacheFolder() const { return mCacheFolder; }
  // Fills running now (0, 1 or 2 with their re-runs).
  bool mainFillRunning() const { return *mMainFills > 0; }
  bool backscreenFillRunning() const { return *mBackscreenFills > 0; }

  static WebRequestSettings DefaultFeedRequest();
  static WebRequestSettings DefaultImageRequest();

 private:
  Routine MainFill(std::vector<bool> SkipInstalledCheck);
  Routine BackscreenFill(bool SkipInstalledCheck);
  Routine ImageStep(bool backscreen, int index, std::string url, int attempt = 0);
  Routine Fetch(std::string url);
  bool Installed(const std::string& adurl) const;
  bool PromotesSelf(const std::string& adurl) const;
  bool RotationSwitch(int screen) const;
  void PutImage(bool backscreen, int index, std::shared_ptr<Texture2D> image, IAS_BannerSource source);
  bool EnsureCacheFolder();

  bool mMain_IASReady = false;
  bool mBackscreen_IASReady = false;
  float mMainLastUpdated = 0.0f;
  float mBackscreenLastUpdated = 0.0f;
  std::vector<std::string> mInstalledApps;
  std::filesystem::path mCacheFolder;
  // Counted by the routines themselves, which may outlive the component by a moment
  // at shutdown: the counters are shared with them.
  std::shared_ptr<int> mMainFills = std::make_shared<int>(0);
  std::shared_ptr<int> mBackscreenFills = std::make_shared<int>(0);
  // A file operation failed in an image step: the fill of that set ends.
  // The backscreen order's own generator, seeded from the game's seed: the fills
  // finish whenever their downloads do, and must not move the game's random sequence.
  std::mt19937 mShuffle;
  bool mMainBroken = false;
  bool mBackscreenBroken = false;
};

}  // namespace pc
