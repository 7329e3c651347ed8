/*
 * Fills two sets of promotion banners, main and backscreen, each from its own JSON feed. A fill
 * runs as a routine: read the feed once and keep it, drop unwanted slots, choose the banners, then
 * load their images one after another through ImageStep, which tries memory, the cache file and
 * the network in turn. Results go into parallel lists where one index means one banner, and the
 * ready flag is raised last. The resets act only on a ready set, because a fill appends to those
 * lists and two at once would mix their entries. When both sets are ready, old cache files are
 * cleaned once.
 */
#include "promo/IAS_Manager.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <system_error>

#include "platform/core/Engine.h"
#include "platform/files/DataFolder.h"
#include "platform/files/Files.h"
#include "platform/files/WallClock.h"
#include "platform/input/Input.h"
#include "platform/store/KeyValueStore.h"
#include "promo/IAS_CacheNames.h"
#include "promo/JarLoader.h"

namespace pc {

namespace {

namespace fs = std::filesystem;

// The text between the first "=" of a link and the next "=" (or its end): the
// promoted app. A link without one (or with nothing there) stands for itself.
std::string AppOfLink(const std::string& link) {
  // For "details?id=app.one" this gives "app.one", which BackscreenFill then searches for in other
  // links to spot the same app twice.
  size_t eq = link.find('=');
  if (eq == std::string::npos) return link;
  size_t next = link.find('=', eq + 1);
  std::string app = link.substr(eq + 1, next == std::string::npos ? std::string::npos : next - eq - 1);
  return app.empty() ? link : app;
}

std::string Trim(std::string_view s) {
  const char* kSpace = " \t\r\n\v\f";
  size_t first = s.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  size_t last = s.find_last_not_of(kSpace);
  return std::string(s.substr(first, last - first + 1));
}

// Relies on ReadFeed having checked the id: at least two characters, the last but one a digit from
// 1 to 9. An id ending in "2b" is screen 2, letter b.
int ScreenOf(const IAS_Slot& slot) {
  return slot.slotid[slot.slotid.size() - 2] - '0';
}
char LetterOf(const IAS_Slot& slot) {
  return slot.slotid.back();
}

// Keys count from zero, so screen 1 is stored under suffix 0.
std::string SlotKey(int screen) {
  return std::string(IAS_Manager::kSlotKeyPrefix) + std::to_string(screen - 1);
}

// A file or folder of our own: the thing itself, never a link to something else.
bool IsPlainFile(const fs::path& path) {
  // lstat describes a link itself, where stat would follow it and report the target as a plain
  // file.
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}
bool IsPlainFolder(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// What a banner shows while its image is missing: 100 × 100 and fully clear.
std::shared_ptr<Texture2D> Placeholder() {
  // A new texture per call, so no two banners share one.
  return std::make_shared<Texture2D>(100, 100);
}

const char* SetName(bool backscreen) {
  return backscreen ? "Backscreen" : "Main";
}

}  // namespace

WebRequestSettings IAS_Manager::DefaultFeedRequest() {
  WebRequestSettings s;
  s.timeoutSeconds = 20.0f;
  s.maxBytes = 1024u * 1024u;
  return s;
}

WebRequestSettings IAS_Manager::DefaultImageRequest() {
  WebRequestSettings s;
  s.timeoutSeconds = 30.0f;
  s.maxBytes = 8u * 1024u * 1024u;
  s.imageLimits.maxWidth = 2048;
  s.imageLimits.maxHeight = 2048;
  // Tighter than the two side limits together: 2048 x 2048 would be 4,194,304 pixels, twice the
  // 2,097,152 allowed here. At four bytes a pixel the cap equals 8 MiB of decoded image.
  s.imageLimits.maxPixels = uint64_t{2048} * 1024;
  return s;
}

// All or nothing: the first bad slot ends the reading with an error and no feed, so the fills
// never see a half-read one. With forMain the slots are also reversed and their screen order
// checked, which MainFill depends on when it indexes by screen number.
IAS_FeedReadResult IAS_Manager::ReadFeed(std::string_view text, bool forMain, std::string_view feedURL) {
  IAS_FeedReadResult out;
  // The last argument turns exceptions off, so broken text comes back as a discarded value.
  nlohmann::json root = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
  if (root.is_discarded()) {
    out.error = "the feed is not JSON";
    return out;
  }
  if (!root.is_object() || !root.contains("slots") || !root["slots"].is_array()) {
    out.error = "the feed has no \"slots\" list";
    return out;
  }
  IAS_Feed feed;
  int n = 0;
  for (const nlohmann::json& s : root["slots"]) {
    ++n;
    const std::string where = "slot " + std::to_string(n) + ": ";
    if (!s.is_object()) {
      out.error = where + "is not an object";
      return out;
    }
    IAS_Slot slot;
    // Each key is paired with a pointer to its field, so the three texts share one check and one
    // assignment.
    for (auto [key, field] : {std::pair{"slotid", &slot.slotid}, std::pair{"adurl", &slot.adurl},
                              std::pair{"imgurl", &slot.imgurl}}) {
      if (!s.contains(key) || !s[key].is_string()) {
        out.error = where + "\"" + key + "\" is missing or not a text";
        return out;
      }
      *field = s[key].get<std::string>();
    }
    // Done before the slot is stored, so later steps see an address ready to fetch, or an empty
    // text where ResolveImageURL refuses it.
    slot.imgurl = ResolveImageURL(feedURL, slot.imgurl);
    const std::string& id = slot.slotid;
    // Digit 0 is refused as well, since screen - 1 later serves as an index.
    if (id.size() < 2 || id[id.size() - 2] < '1' || id[id.size() - 2] > '9') {
      out.error =
          where + "slot id \"" + id.substr(0, 20) + "\" does not end in a screen digit 1-9 and a letter";
      return out;
    }
    feed.slots.push_back(std::move(slot));
  }
  if (forMain) {
    // A main feed therefore lists its last screen first: 2b, 2a, 1b, 1a becomes 1a, 1b, 2a, 2b.
    std::reverse(feed.slots.begin(), feed.slots.end());
    // Reversed, the screens come as 1, 2, 3 ... each in one run.
    int previous = 0, screens = 0;
    for (const IAS_Slot& slot : feed.slots) {
      int screen = ScreenOf(slot);
      if (screen == previous) continue;
      // Screens 1, 1, 2, 3 pass. 1, 3 fails for the gap, and 1, 2, 1 fails because screen 3 was
      // due. So the number of runs equals the highest screen.
      if (screen != screens + 1) {
        out.error = "slot \"" + slot.slotid + "\" breaks the screen order (expected screen " +
                    std::to_string(screens + 1) + " after screen " + std::to_string(previous) + ")";
        return out;
      }
      screens = previous = screen;
    }
  }
  out.feed = std::move(feed);
  return out;
}

void IAS_Manager::Awake() {
  Instance = this;
  // The shuffle draws from its own generator, so its draws leave the shared random sequence alone.
  mShuffle.seed(Random::CurrentSeed() ^ 0x1A5u);
}

void IAS_Manager::Start() {
  // A folder set beforehand wins over the default one in the data folder. With neither,
  // mCacheFolder stays empty and images are kept in memory only.
  if (CacheFolder.empty() && !DataFolder().empty()) CacheFolder = DataFolder() / kCacheFolderName;
  mCacheFolder = CacheFolder;
  // Comes before the fills, which leave out slots by this list.
  UpdateInstalledPackages();
  StartRoutine(MainFill({}));
  StartRoutine(BackscreenFill(false));
}

void IAS_Manager::Update() {
  if (Input::GetKeyDown(Key::G)) ResetMainBanners();
}

void IAS_Manager::OnDestroy() {
  // Another manager may have taken Instance in its Awake since; that one must stay registered.
  if (Instance.get() == this) Instance = nullptr;
}

bool IAS_Manager::PromotesSelf(const std::string& adurl) const {
  // An empty BundleID would be found in every link and drop every slot, hence the first test.
  return !BundleID.empty() && adurl.find(BundleID) != std::string::npos;
}

bool IAS_Manager::Installed(const std::string& adurl) const {
  for (const std::string& app : mInstalledApps)
    if (!app.empty() && adurl.find(app) != std::string::npos) return true;
  return false;
}

bool IAS_Manager::RotationSwitch(int screen) const {
  switch (screen) {
    case 1:
      return isAd1;
    case 2:
      return isAd2;
    case 3:
      return isAd3;
    case 4:
      return isAd4;
    case 5:
      return isAd5;
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------
// The main set: one banner per promotion screen.

Routine IAS_Manager::MainFill(std::vector<bool> SkipInstalledCheck) {
  // Counts the running fills. The guard object lives in the routine's frame and lowers the count
  // on each way out, including the frame being destroyed while it waits; its own shared pointer
  // keeps the counter alive should the manager go first.
  ++*mMainFills;
  struct Running {
    std::shared_ptr<int> count;
    ~Running() { --*count; }
  } running{mMainFills};
  DebugLog(std::string("Fetching main banners..") +
           (SkipInstalledCheck.empty() ? "" : "(This is a re-run to include apps already installed)"));
  // The feed is fetched only while none is kept, so re-runs and resets choose again from the same
  // slots. A failed download or a broken feed ends the fill with the ready flag still down.
  if (!MainRootNode) {
    std::shared_ptr<WebRequest> request = WebRequest::Get(IAS_AdURL, FeedRequest);
    co_await WaitFor(request);
    if (!request->ok()) {
      Log::Error("IAS Main feed could not be downloaded: " + request->error());
      co_return;
    }
    IAS_FeedReadResult read = ReadFeed(request->text(), true, IAS_AdURL);
    if (!read.feed) {
      Log::Error("IAS Main feed is broken: " + read.error);
      co_return;
    }
    MainRootNode = std::move(read.feed);
  }
  const std::vector<IAS_Slot>& slots = MainRootNode->slots;
  // Taken before the grouping loop appends to the same vector; it marks how many entries came from
  // the caller.
  const size_t received = SkipInstalledCheck.size();
  // Entry n - 1 being true turns the installed test off for screen n; a missing entry leaves it
  // on. With {false, true} only screen 2 takes installed apps. Entries appended later do not
  // disturb the caller's, which keep their positions at the front.
  auto testsInstalled = [&](int screen) {
    return SkipInstalledCheck.empty() || static_cast<size_t>(screen - 1) >= SkipInstalledCheck.size() ||
           !SkipInstalledCheck[screen - 1];
  };

  // Grouping: the letters each screen may show. The feed's order was checked when
  // it was read, so screen n is group n - 1.
  std::vector<IAS_Grouping> groups;
  int previous = 0;
  for (const IAS_Slot& slot : slots) {
    const int screen = ScreenOf(slot);
    if (screen != previous) {
      // The group is made before any slot is left out, so a screen with nothing to show still has
      // its place and the index stays screen - 1.
      groups.emplace_back();
      groups[screen - 1].ScreenID = screen;
      previous = screen;
    }
    if (PromotesSelf(slot.adurl)) continue;
    if (testsInstalled(screen) && Installed(slot.adurl)) continue;
    groups[screen - 1].SlotIDs.push_back(std::string(1, LetterOf(slot)));
  }

  // A screen whose apps are all installed is shown anyway, through one re-run with
  // its installed test off. A screen that has nothing even then (every slot is the
  // game itself) gets an empty banner instead of another re-run.
  bool rerun = false;
  std::vector<bool> nothingToShow(groups.size(), false);
  for (const IAS_Grouping& group : groups) {
    // Appends one answer per screen for a possible re-run. On a first run where screen 1 has a
    // free app and all of screen 2's are installed, this builds {false, true}.
    if (!group.SlotIDs.empty()) {
      SkipInstalledCheck.push_back(false);
      continue;
    }
    // Looks only at entries the caller passed, never at those appended in this loop, to tell an
    // untried screen from one that is empty even with the test off.
    const bool testWasOn = received == 0 || static_cast<size_t>(group.ScreenID - 1) >= received ||
                           !SkipInstalledCheck[group.ScreenID - 1];
    SkipInstalledCheck.push_back(true);
    if (testWasOn) {
      Log::Info("All games in slot installed (Main) Screen ID: " + std::to_string(group.ScreenID));
      rerun = true;
    } else {
      Log::Error("IAS Main screen " + std::to_string(group.ScreenID) + " has no slot to show");
      nothingToShow[group.ScreenID - 1] = true;
    }
  }
  if (rerun) {
    // Passed by value, so the new routine owns its copy after this frame ends. The banner lists
    // have not been touched yet, so the run that completes is the only one to fill them.
    StartRoutine(MainFill(SkipInstalledCheck));
    co_return;
  }

  // Choice: each screen shows the slot at its rotation position.
  std::vector<int> picks(groups.size(), -1);
  // Points into the kept feed. The pointers are read again below without any wait between, so the
  // slots cannot change underneath them.
  std::vector<const IAS_Slot*> chosen(groups.size(), nullptr);
  KeyValueStore& store = KeyValueStore::Default();
  previous = 0;
  int position = 0;
  for (const IAS_Slot& slot : slots) {
    // The same tests as in the grouping loop, so position counts exactly the slots that SlotIDs
    // counted.
    const int screen = ScreenOf(slot);
    if (PromotesSelf(slot.adurl)) continue;
    if (testsInstalled(screen) && Installed(slot.adurl)) continue;
    if (screen == previous) {
      ++position;
    } else {
      const long long stored = store.GetInt(SlotKey(screen), 0);
      // With three slots left, a stored 1 picks position 2, and a stored 2 gives 3, which wraps to
      // 0. On an empty store the default 0 leads to position 1, the second slot, if there is one.
      // The wider type keeps the addition from overflowing at the top of the int range.
      const long long next = stored + 1;
      const long long count = static_cast<long long>(groups[screen - 1].SlotIDs.size());
      // A stored value out of range (a damaged store) starts the rotation again.
      const int pick = (next >= count || next < 0) ? 0 : static_cast<int>(next);
      picks[screen - 1] = pick;
      // The position moves on only where it is stored. With its switch off, or above screen 5, a
      // screen starts from the same stored value at each fill.
      if (screen <= 5 && RotationSwitch(screen)) store.SetInt(SlotKey(screen), pick);
      previous = screen;
      position = 0;
    }
    if (position == picks[previous - 1]) chosen[screen - 1] = &slot;
  }
  for (size_t s = 0; s < groups.size(); ++s) {
    // A screen without a choice gets empty texts instead of being skipped, so banner number and
    // screen number stay equal in all the lists.
    Main_BannerURLs.push_back(chosen[s] ? chosen[s]->adurl : std::string());
    Main_BannerImageURLs.push_back(chosen[s] ? chosen[s]->imgurl : std::string());
    Main_BannerSlotIDs.push_back(chosen[s] ? chosen[s]->slotid : std::string());
  }

  // Images: a clear placeholder for every banner, then the image of each included one.
  mMainBroken = false;
  const int banners = static_cast<int>(Main_BannerImageURLs.size());
  for (int i = 0; i < banners; ++i) {
    // The placeholders go in for all banners first because PutImage replaces main entries by index
    // and ignores an index past the end.
    Main_BannerTextures.push_back(Placeholder());
    Main_BannerSources.emplace_back();
  }
  for (int i = 0; i < banners; ++i) {
    // An empty includedScreenIDs means every screen. A screen left out keeps its placeholder but
    // still has its link.
    const bool included =
        includedScreenIDs.empty() ||
        std::find(includedScreenIDs.begin(), includedScreenIDs.end(), i + 1) != includedScreenIDs.end();
    if (!included || Main_BannerImageURLs[i].empty()) continue;
    co_await StartRoutine(ImageStep(false, i, Main_BannerImageURLs[i]));
    // ImageStep has no return value for this, so it reports a cache failure through the flag,
    // which has to be read after each wait.
    if (mMainBroken) {
      Log::Error("IAS Main fill ended: the image cache could not be written");
      co_return;
    }
  }

  co_await EndOfFrame{};
  // Flag and time go together: banner buttons load once the set is ready and reload when this time
  // is not before their own. OnIASComplete reads the flag, so it comes last.
  mMain_IASReady = true;
  mMainLastUpdated = static_cast<float>(Time::time());
  OnIASComplete();
}

// ---------------------------------------------------------------------------
// The backscreen set: three apps in random order.

Routine IAS_Manager::BackscreenFill(bool SkipInstalledCheck) {
  // The same counting guard as in MainFill, on the backscreen counter.
  ++*mBackscreenFills;
  struct Running {
    std::shared_ptr<int> count;
    ~Running() { --*count; }
  } running{mBackscreenFills};
  DebugLog(std::string("Fetching backscreen banners..") +
           (SkipInstalledCheck ? "(This is a re-run to include apps already installed)" : ""));
  if (!BackscreenRootNode) {
    std::shared_ptr<WebRequest> request = WebRequest::Get(IAS_AdURL_Backscreen, FeedRequest);
    co_await WaitFor(request);
    if (!request->ok()) {
      Log::Error("IAS Backscreen feed could not be downloaded: " + request->error());
      co_return;
    }
    IAS_FeedReadResult read = ReadFeed(request->text(), false, IAS_AdURL_Backscreen);
    if (!read.feed) {
      Log::Error("IAS Backscreen feed is broken: " + read.error);
      co_return;
    }
    BackscreenRootNode = std::move(read.feed);
  }
  for (const IAS_Slot& slot : BackscreenRootNode->slots) {
    Log::Info(std::to_string(ScreenOf(slot)));
    bool leftOut = !SkipInstalledCheck && Installed(slot.adurl);
    // Compares with everything listed so far, which covers both a feed naming an app twice and the
    // re-run, where the lists still hold what the first run found.
    for (const std::string& listed : Backscreen_BannerURLs)
      if (!leftOut && slot.adurl.find(AppOfLink(listed)) != std::string::npos) leftOut = true;
    if (leftOut) continue;
    Backscreen_BannerURLs.push_back(slot.adurl);
    Backscreen_BannerImageURLs.push_back(slot.imgurl);
    Backscreen_BannerSlotIDs.push_back(slot.slotid);
  }
  const int count = static_cast<int>(Backscreen_BannerURLs.size());
  // With a limit of 3 and two apps not installed, the re-run keeps those two and adds installed
  // ones. It passes true, so a second re-run cannot follow, however few there are.
  if (!SkipInstalledCheck && count < Backscreen_AdLimit) {
    DebugLog("Less than " + std::to_string(Backscreen_AdLimit) + " games in slot installed (Backscreen)");
    StartRoutine(BackscreenFill(true));
    co_return;
  }
  // A Fisher-Yates shuffle: each place takes a random entry from those not yet placed. The three
  // lists swap the same pair, which keeps link, image and slot id of one app at one index.
  // Textures and sources are still empty here and need no swap.
  for (int k = 0; k < count; ++k) {
    // Uniform in [k, count).
    const int j = std::uniform_int_distribution<int>(k, count - 1)(mShuffle);
    std::swap(Backscreen_BannerURLs[k], Backscreen_BannerURLs[j]);
    std::swap(Backscreen_BannerImageURLs[k], Backscreen_BannerImageURLs[j]);
    std::swap(Backscreen_BannerSlotIDs[k], Backscreen_BannerSlotIDs[j]);
  }

  // A feed with fewer distinct apps than banners completes with what it has; the
  // buttons beyond it stay invisible.
  mBackscreenBroken = false;
  // The link lists may stay longer than this: five apps with a limit of 3 keep five links but get
  // three images.
  const int banners = std::min(count, Backscreen_AdLimit);
  if (banners < Backscreen_AdLimit)
    Log::Warning("IAS Backscreen has only " + std::to_string(banners) + " of " +
                 std::to_string(Backscreen_AdLimit) + " games to show");
  for (int i = 0; i < banners; ++i) {
    // One at a time, and not just for the load: backscreen images are appended, so the order of
    // finishing is what ties an image to its link.
    co_await StartRoutine(ImageStep(true, i, Backscreen_BannerImageURLs[i]));
    if (mBackscreenBroken) {
      Log::Error("IAS Backscreen fill ended: the image cache could not be written");
      co_return;
    }
  }

  co_await EndOfFrame{};
  mBackscreen_IASReady = true;
  mBackscreenLastUpdated = static_cast<float>(Time::time());
  OnIASComplete();
}

// ---------------------------------------------------------------------------
// The image step of one banner: memory, then the cache file, then the network.

void IAS_Manager::PutImage(bool backscreen, int index, std::shared_ptr<Texture2D> image,
                           IAS_BannerSource source) {
  // The backscreen set has no placeholders to replace, so its index is not used; the image lands
  // at the end of the list.
  if (backscreen) {
    Backscreen_BannerTextures.push_back(std::move(image));
    Backscreen_BannerSources.push_back(std::move(source));
    Log::Info("test>>>>>>" + std::to_string(Backscreen_BannerTextures.size()));
    return;
  }
  if (index >= 0 && static_cast<size_t>(index) < Main_BannerTextures.size()) {
    Main_BannerTextures[index] = std::move(image);
    Main_BannerSources[index] = std::move(source);
  }
}

bool IAS_Manager::EnsureCacheFolder() {
  if (mCacheFolder.empty()) return false;
  if (IsPlainFolder(mCacheFolder)) return true;
  std::error_code ec;
  // symlink_status also sees a link whose target is gone, so nothing is created through one. The
  // folder is tested again after creation. Only the last level is made; its parent must exist.
  if (!fs::exists(fs::symlink_status(mCacheFolder, ec)) && fs::create_directory(mCacheFolder, ec) &&
      IsPlainFolder(mCacheFolder))
    return true;
  Log::Error("IAS image cache folder " + mCacheFolder.string() + " is not a folder of its own" +
             (ec ? ": " + ec.message() : std::string()));
  return false;
}

// Fetches one banner's image and places it with PutImage. It ends without an image only when the
// cache cannot be written or a damaged file cannot be removed, and then raises the set's broken
// flag. The address is taken by value because the routine outlives the call that started it.
Routine IAS_Manager::ImageStep(bool backscreen, int index, std::string url, int attempt) {
  const IAS_ImageURL split = SplitImageURL(url);
  const std::string& base = split.base;
  const int IASTimeStamp = split.timestamp;
  // The address without its "?" part is the key, and the number behind it the version, so the same
  // image used by both sets is loaded once.
  if (!NeedToDownload(base, IASTimeStamp)) {
    PutImage(backscreen, index, CachedTextures[base],
             {IAS_CacheFileName::Make(base, IASTimeStamp).fileName, "memory"});
    co_return;
  }
  DebugLog(std::string(backscreen ? "Re-downloading (backscreen) " : "Re-downloading (main) ") + base);

  // The version is part of the file name: "banner.png?3" is kept as "banner_3.png". A new version
  // thus never reads the old file, which stays until the cleaning removes it.
  const IAS_CacheFileName file = IAS_CacheFileName::Make(base, IASTimeStamp);
  // Without a folder of its own the cache keeps nothing on disk.
  const bool haveFolder = !mCacheFolder.empty() && (IsPlainFolder(mCacheFolder) || EnsureCacheFolder());
  const fs::path LocalName = haveFolder ? mCacheFolder / file.fileName : fs::path();
  // True once the image comes from the network. It decides whether the bytes are written to disk,
  // what source is reported, and whether a failure may be blamed on the cache file.
  bool NeedToRewrite = false;
  const bool FileExists = haveFolder && IsPlainFile(LocalName);

  auto report = [&](const std::string& line) {
    if (backscreen)
      Log::Info(line);
    else
      DebugLog(line);
  };
  report("Filename: " + file.name);
  report("Filetype: " + file.extension);
  report("FullFilename: " + file.fileName);
  report("LocalName: " + LocalName.string());

  std::shared_ptr<WebRequest> request;
  if (FileExists && UseCaching) {
    // Read as a file address through the same kind of request, so a cached image meets the same
    // size limits as a downloaded one.
    request = WebRequest::GetImage(FileURLFor(LocalName.string()), ImageRequest);
  } else {
    DebugLog(std::string(backscreen ? "Re-downloading banner from URL: "
                                    : "Re-downloading (main) banner from URL: ") +
             url);
    request = WebRequest::GetImage(url, ImageRequest);
    NeedToRewrite = true;
  }
  co_await WaitFor(request);

  const std::string setName = SetName(backscreen);
  if (request->ok()) {
    if (NeedToRewrite) {
      // Without a folder the image is still used for this session. A failed write, by contrast,
      // ends the whole fill.
      if (haveFolder) {
        FileResult written = Files::WriteAllBytes(LocalName, request->bytes());
        if (!written) {
          Log::Error("IAS Image (" + setName + ") could not be cached: " + written.error);
          (backscreen ? mBackscreenBroken : mMainBroken) = true;
          co_return;
        }
      }
    } else if (FileExists) {
      // Marks the file as used now, so the cleaning counts its age from the last load instead of
      // from the download. A failure costs only that, hence just a log line.
      FileResult touched = Files::SetLastWriteTime(LocalName, WallClock::Now());
      if (!touched)
        DebugLog("IAS Image (" + setName + ") File IO Exception with set last write time: " + touched.error);
    }
    RgbaImage decoded = request->TakeImage();
    TextureResult made = Texture2D::Create(decoded.width, decoded.height, std::move(decoded.pixels));
    if (made) {
      made.texture->SetName(base);
      // The cache and the banner lists share one texture, so a later memory hit hands out this
      // same object.
      SetCachedTexture(base, IASTimeStamp, made.texture);
      PutImage(backscreen, index, made.texture,
               {haveFolder ? file.fileName : std::string(), NeedToRewrite ? "network" : "file"});
      co_return;
    }
    DebugLog("IAS Image (" + setName + ") Error: " + made.error);
  } else {
    DebugLog("IAS Image (" + setName + ") Error: " + request->error());
  }

  // The other set may rewrite the same file meanwhile, so a file can be met damaged
  // more than once; past a few rounds the banner counts as failed.
  constexpr int kMaxAttempts = 3;
  // Only a failure with the cache file leads here. Once the file is deleted the next attempt
  // normally finds none and goes to the network, where a failure is final.
  if (!NeedToRewrite && attempt < kMaxAttempts) {
    // The cache file is damaged: it goes, and the same banner is downloaded again.
    FileResult removed = Files::Delete(LocalName);
    if (!removed) {
      Log::Error("IAS Image (" + setName + ") damaged cache file could not be removed: " + removed.error);
      (backscreen ? mBackscreenBroken : mMainBroken) = true;
      co_return;
    }
    // Waited for, so the fill does not move on before this banner has its image, and the retry
    // makes the single PutImage call for it.
    co_await StartRoutine(ImageStep(backscreen, index, url, attempt + 1));
    co_return;
  }
  // A failed download: the banner keeps a clear image so the set stays aligned,
  // and nothing of it is cached.
  Log::Warning("IAS Image (" + setName + ") could not be loaded: " + request->error());
  PutImage(backscreen, index, Placeholder(), {haveFolder ? file.fileName : std::string(), "failed"});
}

bool IAS_Manager::NeedToDownload(const std::string& URL, int TimeStamp) {
  auto it = CachedURLs.find(URL);
  // Any other number counts as out of date, a lower one included.
  if (it != CachedURLs.end() && it->second == TimeStamp) {
    DebugLog("Don't need to re-download " + URL +
             " because we have it stored in a list and the timestamp is up to date!");
    return false;
  }
  if (it != CachedURLs.end()) {
    DebugLog("We need to re-download " + URL + " because it's out of date!");
    return true;
  }
  DebugLog("We need to download " + URL + " because we haven't cached it yet!");
  return true;
}

void IAS_Manager::SetCachedTexture(const std::string& URL, int TimeStamp,
                                   std::shared_ptr<Texture2D> DLTexture) {
  // Holds one version per address; a newer one takes its place. Lists that still hold the old
  // texture keep it alive through their own pointers.
  CachedURLs[URL] = TimeStamp;
  CachedTextures[URL] = std::move(DLTexture);
}

namespace {

// [Units: s] A temporary file of the cache's own file writer (what a write cut short
// by a crash or a kill leaves behind) is removed once it is this old: no write of a
// running game takes that long.
constexpr long long kPartialWriteLifetimeSeconds = 3600;

// Whether `name` is a temporary file of a write of a cache file (".<cache file>.part-XXXXXX").
bool IsPartialCacheWrite(std::string_view name) {
  if (!Files::IsPartialWrite(name)) return false;
  // For ".banner_3.png.part-ab12cd" the mark is at 13, so the 12 characters from position 1,
  // "banner_3.png", are tested as a cache file name. The search runs from the end, so the same
  // text inside the name does no harm, and a mark at 0 or 1 leaves no name to test.
  const size_t part = name.rfind(".part-");
  return part != std::string_view::npos && part > 1 &&
         IAS_CacheFileName::IsCacheFile(name.substr(1, part - 1));
}

}  // namespace

void IAS_Manager::CleanOldCacheData() {
  // Set before anything can fail, so a folder that cannot be read is not tried again after each
  // fill.
  CacheCleanedThisSession = true;
  if (mCacheFolder.empty() || !IsPlainFolder(mCacheFolder)) return;
  const WallClock::TimePoint now = WallClock::Now();
  FileValue<std::vector<FileEntry>> files = Files::ListFiles(mCacheFolder);
  if (!files) {
    Log::Error("IAS image cache could not be cleaned: " + files.error);
    return;
  }
  const auto lifetime = std::chrono::seconds(kCacheLifetimeSeconds);
  for (const FileEntry& entry : files.value) {
    // Only the cache's own files (and their writes cut short), never a link or
    // anything named otherwise.
    const bool partial = IsPartialCacheWrite(entry.name);
    if ((!partial && !IAS_CacheFileName::IsCacheFile(entry.name)) || !IsPlainFile(entry.path)) continue;
    // Cache files go once kCacheLifetimeSeconds old, cut-short writes after an hour. An age of
    // exactly the limit is already enough.
    if (now >=
        entry.lastWriteTime + (partial ? std::chrono::seconds(kPartialWriteLifetimeSeconds) : lifetime))
      if (FileResult removed = Files::Delete(entry.path); !removed)
        Log::Error("IAS image cache: " + removed.error);
  }
}

// ---------------------------------------------------------------------------

void IAS_Manager::ResetMainBanners() {
  // Ignored while a fill is running or after one has failed, as the flag is down in both cases.
  // All five lists are cleared together to stay aligned. The feed and the cached images are kept,
  // so this mainly moves the rotation on.
  if (!mMain_IASReady) return;
  mMain_IASReady = false;
  Main_BannerURLs.clear();
  Main_BannerImageURLs.clear();
  Main_BannerTextures.clear();
  Main_BannerSources.clear();
  Main_BannerSlotIDs.clear();
  StartRoutine(MainFill({}));
}

void IAS_Manager::ResetBackscreenBanners() {
  // The same rule as for the main set; the new fill draws a new random order.
  if (!mBackscreen_IASReady) return;
  mBackscreen_IASReady = false;
  Backscreen_BannerURLs.clear();
  Backscreen_BannerImageURLs.clear();
  Backscreen_BannerTextures.clear();
  Backscreen_BannerSources.clear();
  Backscreen_BannerSlotIDs.clear();
  StartRoutine(BackscreenFill(false));
}

std::shared_ptr<Texture2D> IAS_Manager::GetAdTexture(int bannerIndex, bool isBackscreen) {
  Log::Info("GetAdTexture requested! bannerIndex:" + std::to_string(bannerIndex) +
            ", isBackscreen:" + (isBackscreen ? "True" : "False"));
  Log::Info("COUNT IS>>>>>>>>>>>>>>" + std::to_string(Backscreen_BannerTextures.size()));
  const auto& list = isBackscreen ? Backscreen_BannerTextures : Main_BannerTextures;
  // Banner numbers start at 1. Null also answers for a backscreen banner whose image has not been
  // appended yet.
  if (bannerIndex < 1 || static_cast<size_t>(bannerIndex) > list.size()) return nullptr;
  return list[bannerIndex - 1];
}

std::string IAS_Manager::GetAdURL(int bannerIndex, bool isBackscreen) {
  Log::Info("BannerIndex>>>>>>>>>>>" + std::to_string(bannerIndex));
  DebugLog("GetAdURL requested! bannerIndex:" + std::to_string(bannerIndex) +
           ", isBackscreen:" + (isBackscreen ? "True" : "False"));
  const auto& list = isBackscreen ? Backscreen_BannerURLs : Main_BannerURLs;
  // Checked against the link list, which can be longer than the texture list in the backscreen
  // set, so a link alone does not prove that the banner has an image.
  std::string url = bannerIndex < 1 || static_cast<size_t>(bannerIndex) > list.size() ? std::string()
                                                                                      : list[bannerIndex - 1];
  DebugLog("GetAdURL return URL: " + url);
  return url;
}

// Each fill calls this after raising its own flag. The first to finish finds the other flag down,
// so the cleaning waits for the second. The refreshed list of installed apps serves the next fill.
void IAS_Manager::OnIASComplete() {
  UpdateInstalledPackages();
  if (mMain_IASReady && mBackscreen_IASReady && !CacheCleanedThisSession) CleanOldCacheData();
}

void IAS_Manager::DebugLog(const std::string& Message) {
  if (DebugHook) DebugHook(Message);
}

// Sends the request and drops the answer, errors included.
Routine IAS_Manager::Fetch(std::string url) {
  std::shared_ptr<WebRequest> request = WebRequest::Get(std::move(url), FeedRequest);
  co_await WaitFor(request);
  request.reset();
}

void IAS_Manager::ProcessRequest(const std::string& URL) {
  StartRoutine(Fetch(URL));
}

std::vector<std::string> IAS_Manager::ParseInstalledPackages(std::string_view answer) {
  std::string list = Trim(answer);
  // The last character goes whatever it is, so the answer must end in a separator: "a,b," gives a
  // and b, while "a,b" would give only a.
  if (!list.empty()) list.pop_back();  // the trailing separator
  std::vector<std::string> names;
  size_t start = 0;
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    // Pieces of white space only are dropped with the empty ones: an empty name
    // would be part of every link.
    std::string piece = Trim(
        std::string_view(list).substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (!piece.empty()) names.push_back(std::move(piece));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return names;
}

void IAS_Manager::UpdateInstalledPackages() {
  // Cleared first, so when neither prefix gets an answer no app counts as installed.
  mInstalledApps.clear();
  const std::optional<std::string> answers[] = {JarLoader::GetPackageList(PackagePrefix1),
                                                JarLoader::GetPackageList(PackagePrefix2)};
  // Treats a missing answer and an empty text alike.
  auto empty = [](const std::optional<std::string>& a) { return !a || a->empty(); };
  if (empty(answers[0]) && empty(answers[1])) return;
  for (const std::optional<std::string>& answer : answers) {
    if (empty(answer)) continue;
    std::vector<std::string> names = ParseInstalledPackages(*answer);
    if (names.empty()) {
      Log::Info("Installed package array length was 0");
      continue;
    }
    for (std::string& name : names) mInstalledApps.push_back(std::move(name));
  }
}

}  // namespace pc
