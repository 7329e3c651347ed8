/*
 * Follows banner images through memory, the cache folder and the network, and checks when cached
 * files are removed. Server hit counts show whether an image was downloaded, file times show
 * whether a cached file was used, and Main_BannerSources names where the manager got each image. A
 * scoped wall clock replaces real waiting wherever an age matters. Starting the manager again
 * models a new session that has the files but not the memory entries.
 */
#include <sys/stat.h>

#include <chrono>

#include "PromoFixture.h"
#include "platform/files/Files.h"

namespace pc {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class IAS_ImageCacheTest : public test::PromoTest {
 protected:
  // A fixed "now", so file times are exact.
  const WallClock::TimePoint kNow = WallClock::TimePoint(std::chrono::seconds(1'800'000'000));

  fs::file_time_type FileTime(const fs::path& p) { return fs::last_write_time(p); }
  WallClock::TimePoint WrittenAt(const fs::path& p) { return Files::GetLastWriteTime(p).value; }
};

TEST_F(IAS_ImageCacheTest, DownloadsOnceThenServesTheFileAndTouchesIt) {
  ScopedWallClock clock(kNow);
  // The third value is the image's timestamp, which appears as "?7" in the address and as "_7" in
  // the file name.
  ServeFeed({{"1a", "com.tolvik.a", 7}});
  {
    IAS_Manager& m = StartManager();
    ASSERT_TRUE(WaitReady(m));
    // At least one and not exactly one, because the main and backscreen fills use the same feed
    // and may both ask for the image.
    EXPECT_GE(server.Hits("/img/com.tolvik.a.png?7"), 1);
  }
  const fs::path file = cacheFolder / "com.tolvik.a_7.png";
  ASSERT_TRUE(Files::Exists(file));
  EXPECT_EQ(test::ReadBytes(file), ImagePng("com.tolvik.a")) << "the bytes as received";

  // A new scene: the file serves the image and its time becomes now.
  WallClock::Advance(48h);
  const int hits = server.Hits("/img/com.tolvik.a.png?7");
  IAS_Manager& again = StartManager();
  ASSERT_TRUE(WaitReady(again));
  EXPECT_EQ(server.Hits("/img/com.tolvik.a.png?7"), hits);
  EXPECT_EQ(WrittenAt(file), kNow + 48h);
  // From the file, or from memory when the backscreen fill read that file first.
  EXPECT_NE(again.Main_BannerSources[0].from, "network");
  EXPECT_NE(again.Main_BannerSources[0].from, "failed");
  EXPECT_EQ(again.Main_BannerSources[0].cacheFile, "com.tolvik.a_7.png");
  EXPECT_EQ(again.Main_BannerTextures[0]->width(), 4);

  // A refill takes every image from memory: no file is read or touched, nothing downloaded.
  WallClock::Advance(1h);
  again.ResetMainBanners();
  ASSERT_TRUE(WaitReady(again));
  EXPECT_EQ(again.Main_BannerSources[0].from, "memory");
  // The clock now stands at 49 h, so a file time still at 48 h proves that the refill left the
  // file alone.
  EXPECT_EQ(WrittenAt(file), kNow + 48h);
  EXPECT_EQ(server.Hits("/img/com.tolvik.a.png?7"), hits);
  EXPECT_TRUE(DebugContains("Don't need to re-download " + server.Url("/img/com.tolvik.a.png") +
                            " because we have it stored in a list and the timestamp is up to date!"));
}

TEST_F(IAS_ImageCacheTest, ANewTimestampDownloadsANewFileAndReplacesTheMemoryEntry) {
  ServeFeed({{"1a", "com.tolvik.a", 5}});
  IAS_Manager& m = StartManager();
  ASSERT_TRUE(WaitReady(m));
  const std::string base = server.Url("/img/com.tolvik.a.png");
  EXPECT_EQ(m.CachedURLs.at(base), 5);
  // Another address held at 7 makes no difference to this one.
  m.SetCachedTexture(server.Url("/img/other.png"), 7, std::make_shared<Texture2D>(1, 1));

  ServeFeed({{"1a", "com.tolvik.a", 7}});
  m.MainRootNode.reset();  // the refill reads the new feed
  m.ResetMainBanners();
  ASSERT_TRUE(WaitReady(m));
  EXPECT_TRUE(DebugContains("We need to re-download " + base + " because it's out of date!"));
  EXPECT_EQ(m.CachedURLs.at(base), 7);
  // The two containers go together, one texture for each remembered address. A new timestamp has
  // to replace the entry for its address in both and not add a second one.
  EXPECT_EQ(m.CachedTextures.size(), m.CachedURLs.size());
  EXPECT_EQ(server.Hits("/img/com.tolvik.a.png?7"), 1);
  EXPECT_TRUE(Files::Exists(cacheFolder / "com.tolvik.a_5.png")) << "the old file waits for the cleaning";
  EXPECT_TRUE(Files::Exists(cacheFolder / "com.tolvik.a_7.png"));
}

TEST_F(IAS_ImageCacheTest, ACacheFileThatFailsToLoadIsDeletedAndDownloadedAgain) {
  // Three kinds of damage: an empty file, text that is no image, and a PNG cut off after 30 bytes,
  // which is inside its header, since signature and header chunk take 8 + 25 = 33.
  for (const std::string& damaged :
       {std::string(), std::string("<html>not a picture</html>"), ImagePng("com.tolvik.a").substr(0, 30)}) {
    SCOPED_TRACE(damaged.size());
    ServeFeed({{"1a", "com.tolvik.a", 3}});
    // The backscreen set shows other apps, so only the main set meets the damaged file.
    ServeFeed({{"1a", "com.tolvik.x"}, {"1b", "com.tolvik.y"}, {"1c", "com.tolvik.z"}}, "/ad/back.json");
    fs::create_directories(cacheFolder);
    const fs::path file = cacheFolder / "com.tolvik.a_3.png";
    test::WriteBytes(file, damaged);
    // Hits add up over the three passes, so each pass expects one more than its own starting
    // count.
    const int hits = server.Hits("/img/com.tolvik.a.png?3");
    IAS_Manager& m =
        StartManager([&](IAS_Manager& mm) { mm.IAS_AdURL_Backscreen = server.Url("/ad/back.json"); });
    ASSERT_TRUE(WaitReady(m));
    EXPECT_EQ(server.Hits("/img/com.tolvik.a.png?3"), hits + 1);
    // The download must overwrite the damaged file too, or the next session would meet the same
    // damage again.
    EXPECT_EQ(test::ReadBytes(file), ImagePng("com.tolvik.a"));
    EXPECT_EQ(m.Main_BannerTextures[0]->width(), 4);
    EXPECT_TRUE(DebugContains("IAS Image (Main) Error: "));
    EXPECT_EQ(m.Main_BannerSources[0].from, "network");
  }
}

TEST_F(IAS_ImageCacheTest, FileAddressesWorkLikeTheServer) {
  // The feed and its images on local storage, the way the game ships its sample feed.
  const fs::path feedFolder = temp.Path() / "assets" / "promo" / "ad";
  fs::create_directories(feedFolder / "banners");
  test::WriteBytes(feedFolder / "banners" / "one.png", ImagePng("one"));
  test::WriteBytes(feedFolder / "banners" / "two.png", ImagePng("two"));
  // Screen 2 comes first in the feed on purpose: the lists are ordered by screen, so "two" is
  // still expected at index 1.
  test::WriteBytes(feedFolder / "1.json", R"({"slots":[
    {"slotid":"2a","adurl":"https://s.example/?id=com.tolvik.two","imgurl":"banners/two.png?2"},
    {"slotid":"1a","adurl":"https://s.example/?id=com.tolvik.one","imgurl":"banners/one.png?1"}]})");
  IAS_Manager& m = StartManager([&](IAS_Manager& mm) {
    mm.IAS_AdURL = mm.IAS_AdURL_Backscreen = FileURLFor((feedFolder / "1.json").string());
  });
  ASSERT_TRUE(WaitReady(m));
  ASSERT_EQ(m.Main_BannerTextures.size(), 2u);
  EXPECT_EQ(m.Main_BannerTextures[0]->width(), 4);
  EXPECT_EQ(m.Main_BannerSources[1].cacheFile, "two_2.png");
  EXPECT_TRUE(Files::Exists(cacheFolder / "one_1.png"));
}

TEST_F(IAS_ImageCacheTest, CleaningRemovesOnlyOldCacheFilesAtThirtyDays) {
  ScopedWallClock clock(kNow);
  fs::create_directories(cacheFolder);
  const auto thirtyDays = std::chrono::seconds(IAS_Manager::kCacheLifetimeSeconds);
  auto make = [&](const fs::path& p, WallClock::TimePoint at) {
    test::WriteBytes(p, "x");
    ASSERT_TRUE(Files::SetLastWriteTime(p, at));
  };
  // This pair fixes the limit to the second: an age of exactly 30 days is removed, one second less
  // is kept.
  make(cacheFolder / "old_1.png", kNow - thirtyDays);
  make(cacheFolder / "recent_1.png", kNow - thirtyDays + 1s);
  make(cacheFolder / "notes.txt", kNow - 400 * 24h);
  make(cacheFolder / ".hidden_1.png", kNow - 400 * 24h);
  // Old enough to go, but in the parent of the cache folder. The second one, navmesh_1.bin, even
  // fits the naming rule, so its place alone must protect it.
  make(dataFolder / "store.db", kNow - 400 * 24h);
  make(dataFolder / "navmesh_1.bin", kNow - 400 * 24h);
  make(temp.Path() / "outside_1.png", kNow - 400 * 24h);
  // The link's own name fits the rule and its target is 400 days old, so a cleaning that followed
  // links would take it for an old cache file.
  fs::create_symlink(temp.Path() / "outside_1.png", cacheFolder / "link_1.png");
  fs::create_directories(cacheFolder / "sub_1.png");
  // The folder is named like a cache file. The cleaning must neither remove it nor go down into
  // it, although the file inside is old and has a fitting name.
  make(cacheFolder / "sub_1.png" / "inner_1.png", kNow - 400 * 24h);

  // With the feed failing, no banner images arrive to add files of their own, and the cleaning
  // under test is the direct call below.
  server.Serve("/ad/1.json", 500, "text/plain", "");
  IAS_Manager& m = StartManager();
  rt.Frames(1);
  m.CleanOldCacheData();
  EXPECT_TRUE(m.CacheCleanedThisSession);
  EXPECT_FALSE(Files::Exists(cacheFolder / "old_1.png")) << "exactly 30 days";
  EXPECT_TRUE(Files::Exists(cacheFolder / "recent_1.png")) << "1 s less than 30 days";
  for (const fs::path& kept : {cacheFolder / "notes.txt", cacheFolder / ".hidden_1.png",
                               dataFolder / "store.db", dataFolder / "navmesh_1.bin",
                               temp.Path() / "outside_1.png", cacheFolder / "sub_1.png" / "inner_1.png"})
    EXPECT_TRUE(Files::Exists(kept)) << kept;
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(cacheFolder / "link_1.png")))
      << "links are never followed or removed";
}

// A kill in the middle of a cache write leaves the writer's temporary file; the
// cleaning removes those of cache files once they are an hour old.
TEST_F(IAS_ImageCacheTest, CleaningRemovesTemporaryFilesOfCacheWritesAfterAnHour) {
  ScopedWallClock clock(kNow);
  fs::create_directories(cacheFolder);
  struct Row {
    const char* name;
    std::chrono::seconds age;
    bool removed;
  };
  // One hour is the limit, inclusive: 3600 s goes and 3599 s stays. For the last two, age does not
  // matter, because what stands between the leading dot and ".part-" is not a cache file name.
  const Row rows[] = {
      {".com.tolvik.a_7.png.part-Ab12Cd", 3600s, true},
      {".com.tolvik.a_8.png.part-Ab12Cd", 3599s, false},  // may be a write going on now
      {".notes.txt.part-Ab12Cd", 400 * 24h, false},       // not a cache file's
      {".part-Ab12Cd", 400 * 24h, false},
  };
  for (const Row& row : rows) {
    test::WriteBytes(cacheFolder / row.name, "x");
    ASSERT_TRUE(Files::SetLastWriteTime(cacheFolder / row.name, kNow - row.age));
  }
  server.Serve("/ad/1.json", 500, "text/plain", "");
  IAS_Manager& m = StartManager();
  rt.Frames(1);
  m.CleanOldCacheData();
  for (const Row& row : rows) EXPECT_EQ(Files::Exists(cacheFolder / row.name), !row.removed) << row.name;
}

TEST_F(IAS_ImageCacheTest, TheCleaningRunsOnceWhenBothSetsAreReady) {
  ScopedWallClock clock(kNow);
  fs::create_directories(cacheFolder);
  test::WriteBytes(cacheFolder / "stale_1.png", "x");
  // 31 days is past the 30 day limit, so the file is due for removal as soon as a cleaning runs.
  ASSERT_TRUE(Files::SetLastWriteTime(cacheFolder / "stale_1.png", kNow - 31 * 24h));
  ServeFeed({{"1a", "com.tolvik.a"}});
  IAS_Manager& m = StartManager();
  ASSERT_TRUE(WaitReady(m));
  // The test never calls CleanOldCacheData itself. One more frame after both sets are ready gives
  // the manager the chance to start it.
  rt.Frames(1);
  EXPECT_TRUE(m.CacheCleanedThisSession);
  EXPECT_FALSE(Files::Exists(cacheFolder / "stale_1.png"));
  // The image just downloaded lies in the same folder under the same naming rule and must survive
  // the cleaning.
  EXPECT_TRUE(Files::Exists(cacheFolder / "com.tolvik.a_1.png"));
}

}  // namespace
}  // namespace pc
