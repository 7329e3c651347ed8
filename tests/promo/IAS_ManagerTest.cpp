/*
 * Drives the promotion manager through whole fills against a local HTTP server and checks which
 * banners, links, images and log lines come out. A typical test puts a feed on the server, starts
 * a manager in a fresh scene, runs frames until its main and backscreen sets are ready or settled,
 * and then reads the manager's public fields. What the device has installed must be set up before
 * the manager starts. The key-value store, the current device bridge and the plugin handles are
 * shared by the whole process, so they are closed or reset before a new case relies on them.
 */
#include <map>
#include <set>

#include "PromoFixture.h"

namespace pc {
namespace {

using test::FeedSlot;

// Answers the plugin's package list by the prefix it is asked for.
class PrefixBridge : public ScriptedDeviceBridge {
 public:
  // This bridge takes the place of the fixture's own, so the plugin class has to be registered
  // here again.
  PrefixBridge() { AddClass(JarLoader::kPluginClass); }
  // Holds three kinds of answer: a string is returned as it is, nullopt gives a result without
  // text, and a prefix that is absent gives an empty text.
  std::map<std::string, std::optional<std::string>> lists;
  DeviceCallResult CallStatic(const DeviceClass& cls, std::string_view method, DeviceReturnType returns,
                              const std::vector<DeviceArg>& args) override {
    // The prefix is the second of two arguments; a call of any other shape goes on to the scripted
    // answers of the base class.
    if (method == "GetPackageList" && args.size() == 2 && std::holds_alternative<std::string>(args[1])) {
      auto it = lists.find(std::get<std::string>(args[1]));
      DeviceCallResult r;
      if (it != lists.end())
        r.text = it->second;
      else
        r.text = std::string();
      return r;
    }
    return ScriptedDeviceBridge::CallStatic(cls, method, returns, args);
  }
};

class IAS_ManagerTest : public test::PromoTest {
 protected:
  // The publisher's apps installed on the device, as the plugin lists them.
  void Install(const std::vector<std::string>& apps) {
    auto b = std::make_shared<PrefixBridge>();
    std::string list;
    // Apps a and b become "com.tolvik.a,com.tolvik.b,". The closing comma belongs to the format:
    // the reader drops the last character of the list, so a name without a comma after it would
    // lose a letter.
    for (const std::string& a : apps) list += a + ",";
    b->lists["com.tolvik."] = list;
    DeviceBridge::SetCurrent(b);
    // Handles found through the previous bridge would stay in use, so they are dropped once the
    // new bridge is current.
    JarLoader::ResetClassState();
    prefixBridge = b;
  }
  std::shared_ptr<PrefixBridge> prefixBridge;
};

// Screen 1 has two slots and its switch is tried both ways, while the switch of screen 2 is left
// alone for comparison. With the switch on, the position in the reversed slot list goes 1, 0, 1
// over three fills, which reads 1a, 1b, 1a. Without it the pick stays at 1.
TEST_F(IAS_ManagerTest, MainBannersRotateThroughEachScreenOnlyWithItsSwitch) {
  ServeFeed(
      {{"2a", "com.tolvik.b1"}, {"2b", "com.tolvik.b2"}, {"1a", "com.tolvik.a1"}, {"1b", "com.tolvik.a2"}});
  for (bool isAd1 : {false, true}) {
    SCOPED_TRACE(isAd1 ? "isAd1 set" : "isAd1 clear");
    // The expected picks count from a store that holds no position yet, and the default store
    // outlives a single manager.
    KeyValueStore::Default().Close();
    IAS_Manager& m = StartManager([&](IAS_Manager& mm) { mm.isAd1 = isAd1; });
    ASSERT_TRUE(WaitReady(m));
    // Reversed: 1b, 1a, 2b, 2a; both picks are 1.
    EXPECT_EQ(MainSlots(m), (std::vector<std::string>{"1a", "2a"}));
    EXPECT_EQ(m.GetAdURL(1, false), AdURL("com.tolvik.a1"));
    // The key counts screens from 0, so IAS_ADSlot_0 belongs to screen 1. The fallback of -1 tells
    // a missing key from a stored position 0.
    EXPECT_EQ(KeyValueStore::Default().GetInt("IAS_ADSlot_0", -1), isAd1 ? 1 : -1);
    EXPECT_FALSE(KeyValueStore::Default().HasKey("IAS_ADSlot_1"));
    // Taken after the first fill, so that any further download of the feed by the two refills
    // below would show as a difference.
    const int hits = server.Hits("/ad/1.json");
    std::vector<std::vector<std::string>> fills;
    for (int refill = 0; refill < 2; ++refill) {
      m.ResetMainBanners();
      // The reset must clear the ready state at once; otherwise the wait below would return
      // immediately and the old banners would be read as the new fill.
      EXPECT_FALSE(m.Main_IASReady());
      ASSERT_TRUE(WaitReady(m));
      fills.push_back(MainSlots(m));
    }
    // Only screen 1 differs between the two cases; 2a stays in both, because screen 2 never has
    // its switch set here.
    if (isAd1)
      EXPECT_EQ(fills, (std::vector<std::vector<std::string>>{{"1b", "2a"}, {"1a", "2a"}}));
    else
      EXPECT_EQ(fills, (std::vector<std::vector<std::string>>{{"1a", "2a"}, {"1a", "2a"}}));
    EXPECT_EQ(server.Hits("/ad/1.json"), hits) << "refills keep the feed they read";
  }
}

// The first fill and two resets make three fills in all. Three different ids in the set therefore
// mean that no slot came twice before the others had their turn, whichever slot came first.
TEST_F(IAS_ManagerTest, ThreeResetsOverThreeSlotsShowThreeSlotsAndAOneSlotScreenAlwaysItsOwn) {
  ServeFeed(
      {{"2a", "com.tolvik.only"}, {"1a", "com.tolvik.a"}, {"1b", "com.tolvik.b"}, {"1c", "com.tolvik.c"}});
  IAS_Manager& m = StartManager([](IAS_Manager& mm) {
    mm.isAd1 = true;
    mm.isAd2 = true;
  });
  ASSERT_TRUE(WaitReady(m));
  std::set<std::string> shown{MainSlots(m)[0]};
  for (int i = 0; i < 2; ++i) {
    m.ResetMainBanners();
    ASSERT_TRUE(WaitReady(m));
    shown.insert(MainSlots(m)[0]);
    // Screen 2 has its switch set as well, but with one slot the next position wraps round to the
    // same one.
    EXPECT_EQ(MainSlots(m)[1], "2a");
  }
  EXPECT_EQ(shown, (std::set<std::string>{"1a", "1b", "1c"}));
  EXPECT_EQ(KeyValueStore::Default().GetInt("IAS_ADSlot_1", -1), 0) << "one slot: its position is 0";
}

TEST_F(IAS_ManagerTest, ResetWhileNotReadyDoesNothing) {
  // The feed arrives in small delayed pieces, so both downloads are still under way when the
  // resets are called.
  server.Route("/ad/1.json", test::LocalHttpServer::Trickle(400, std::chrono::milliseconds(5)));
  IAS_Manager& m = StartManager();
  // The main and the backscreen set use the same address here but download it separately, hence
  // two hits. Waiting for both makes sure that the resets fall in the middle of a fill.
  ASSERT_TRUE(RunUntil([&] { return server.Hits("/ad/1.json") == 2; }));
  m.ResetMainBanners();
  m.ResetBackscreenBanners();
  // The condition never holds, so this simply runs frames for 0.2 seconds, time enough for a
  // wrongly started refill to reach the server. The false result is expected and ignored.
  RunUntil([] { return false; }, 0.2);
  EXPECT_FALSE(m.Main_IASReady());
  EXPECT_EQ(server.Hits("/ad/1.json"), 2) << "one download per set, no refill started";
}

// The fixture sets the manager's BundleID to com.tolvik.patrolcity, which makes slot 1a the game's
// own. The main set passes over it and takes 1b, while the backscreen set keeps both apps.
TEST_F(IAS_ManagerTest, TheGameNeverPromotesItselfOnTheMainBannersButMayOnTheBackscreen) {
  ServeFeed({{"1a", "com.tolvik.patrolcity"}, {"1b", "com.tolvik.other"}});
  IAS_Manager& m = StartManager();
  ASSERT_TRUE(WaitReady(m));
  EXPECT_EQ(MainSlots(m), std::vector<std::string>{"1b"});
  EXPECT_EQ(m.Backscreen_BannerURLs.size(), 2u);
  EXPECT_TRUE(std::count(m.Backscreen_BannerURLs.begin(), m.Backscreen_BannerURLs.end(),
                         AdURL("com.tolvik.patrolcity")));
}

// Both apps of screen 1 are installed, so the first pass finds nothing to show there and a second
// pass lets installed apps in. Screen 2 has a slot to show from the start and must not be
// reported.
TEST_F(IAS_ManagerTest, AScreenOfInstalledAppsIsShownAfterOneReRun) {
  Install({"com.tolvik.a", "com.tolvik.b"});
  ServeFeed({{"2a", "com.tolvik.c"}, {"1a", "com.tolvik.a"}, {"1b", "com.tolvik.b"}});
  IAS_Manager& m = StartManager();
  ASSERT_TRUE(WaitReady(m));
  // A count of exactly 1 matters here: a higher one would mean that the re-run was itself
  // repeated.
  EXPECT_EQ(rt.log.Count("All games in slot installed (Main) Screen ID: 1"), 1);
  EXPECT_EQ(rt.log.Count("All games in slot installed (Main) Screen ID: 2"), 0);
  ASSERT_EQ(MainSlots(m).size(), 2u);
  // Either slot will do, since this test is about screen 1 being filled at all and not about which
  // position is picked.
  EXPECT_TRUE(MainSlots(m)[0] == "1a" || MainSlots(m)[0] == "1b");
  EXPECT_EQ(MainSlots(m)[1], "2a");
  EXPECT_TRUE(DebugContains("Fetching main banners..(This is a re-run to include apps already installed)"));
}

// A re-run admits installed apps but still not the game itself, so screen 2 stays without a slot
// after it. The fill must then give up on that screen and complete, or it would go round for ever.
TEST_F(IAS_ManagerTest, AScreenThatOnlyPromotesTheGameEndsWithAnEmptyBannerNotEndlessReRuns) {
  ServeFeed({{"2a", "com.tolvik.patrolcity"}, {"1a", "com.tolvik.a"}});
  IAS_Manager& m = StartManager();
  ASSERT_TRUE(WaitReady(m));
  EXPECT_EQ(rt.log.Count("All games in slot installed (Main) Screen ID: 2"), 1);
  EXPECT_TRUE(rt.log.Contains(LogLevel::Error, "IAS Main screen 2 has no slot to show"));
  // The empty link keeps its place in the list, so that entry n - 1 still belongs to screen n.
  EXPECT_EQ(m.Main_BannerURLs, (std::vector<std::string>{AdURL("com.tolvik.a"), ""}));
  ASSERT_EQ(m.Main_BannerTextures.size(), 2u);
  // The images served by the fixture are 4 pixels wide, so a width of 100 cannot come from a
  // download.
  EXPECT_EQ(m.Main_BannerTextures[1]->width(), 100) << "the clear placeholder";
}

// Five slots name three different apps, one of them installed. The first pass finds only x and y,
// which is fewer than three, and the re-run adds the installed app to make three.
TEST_F(IAS_ManagerTest, BackscreenShowsEachAppOnceAndCompletesWithFewerThanThree) {
  Install({"com.tolvik.installed"});
  ServeFeed({{"2a", "com.tolvik.x"},
             {"2b", "com.tolvik.x"},
             {"1a", "com.tolvik.y"},
             {"1b", "com.tolvik.installed"},
             {"1c", "com.tolvik.y"}});
  IAS_Manager& m = StartManager();
  ASSERT_TRUE(WaitReady(m));
  // x and y are not enough: the re-run lets the installed app in; no app twice.
  EXPECT_TRUE(DebugContains("Less than 3 games in slot installed (Backscreen)"));
  EXPECT_TRUE(
      DebugContains("Fetching backscreen banners..(This is a re-run to include apps already installed)"));
  std::set<std::string> apps(m.Backscreen_BannerURLs.begin(), m.Backscreen_BannerURLs.end());
  // A set drops repeats, so equal sizes mean that no link occurs twice in the list.
  EXPECT_EQ(apps.size(), m.Backscreen_BannerURLs.size());
  EXPECT_EQ(apps, (std::set<std::string>{AdURL("com.tolvik.x"), AdURL("com.tolvik.y"),
                                         AdURL("com.tolvik.installed")}));
  // Banner n's image is the image of banner n's app.
  ASSERT_EQ(m.Backscreen_BannerTextures.size(), 3u);
  // The texture carries the base name of its image address. Comparing the two index by index
  // catches images that arrive in another order than their links.
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(m.Backscreen_BannerTextures[i]->name(), SplitImageURL(m.Backscreen_BannerImageURLs[i]).base);

  // Only two distinct apps even after the re-run: two banners, the third button stays empty.
  ServeFeed({{"1a", "com.tolvik.p"}, {"1b", "com.tolvik.q"}, {"1c", "com.tolvik.q"}}, "/ad/two.json");
  // Only the backscreen address changes; the main set goes on reading /ad/1.json.
  IAS_Manager& two =
      StartManager([&](IAS_Manager& mm) { mm.IAS_AdURL_Backscreen = server.Url("/ad/two.json"); });
  ASSERT_TRUE(RunUntil([&] { return two.Backscreen_IASReady(); }));
  EXPECT_EQ(two.Backscreen_BannerURLs.size(), 2u);
  EXPECT_EQ(two.Backscreen_BannerTextures.size(), 2u);
  // Button 3 is a regular index, but with two banners there is nothing behind it: the texture is
  // null and the link an empty text.
  EXPECT_EQ(two.GetAdTexture(3, true), nullptr);
  EXPECT_EQ(two.GetAdURL(3, true), "");
  EXPECT_TRUE(rt.log.Contains("IAS Backscreen has only 2 of 3 games to show"));
}

// Banner indexes count from 1, so index 1 answers entry 0 of the list. The logged count is that of
// the backscreen set even when a main banner is asked for: it reads 3 although the main set has
// two.
TEST_F(IAS_ManagerTest, GetAdTextureAnswersItsBannerAndLogsTheBackscreenCount) {
  ServeFeed({{"2a", "com.tolvik.b"}, {"1a", "com.tolvik.a"}, {"1b", "com.tolvik.c"}, {"1c", "com.tolvik.d"}});
  IAS_Manager& m = StartManager();
  ASSERT_TRUE(WaitReady(m));
  // Cleared after the fill, and no frame runs before the lines are counted, so the log holds only
  // what the one call wrote.
  rt.log.Clear();
  std::shared_ptr<Texture2D> first = m.GetAdTexture(1, false);
  ASSERT_TRUE(first);
  EXPECT_EQ(first, m.Main_BannerTextures[0]);
  EXPECT_EQ(first->name(), SplitImageURL(m.Main_BannerImageURLs[0]).base);
  ASSERT_EQ(rt.log.Lines().size(), 2u);
  EXPECT_EQ(rt.log.Lines()[0].text, "GetAdTexture requested! bannerIndex:1, isBackscreen:False");
  EXPECT_EQ(rt.log.Lines()[1].text, "COUNT IS>>>>>>>>>>>>>>3");
  // With two main banners the indexes 1 and 2 are in range; 0 and 3 lie just outside at either end
  // and give null.
  EXPECT_EQ(m.GetAdTexture(0, false), nullptr);
  EXPECT_EQ(m.GetAdTexture(3, false), nullptr);
  rt.log.Clear();
  debug.clear();
  // The call reports through two channels: the index goes to the runtime log, while the request
  // and the returned link go to the debug hook in that order.
  EXPECT_EQ(m.GetAdURL(2, true), m.Backscreen_BannerURLs[1]);
  EXPECT_EQ(rt.log.Lines()[0].text, "BannerIndex>>>>>>>>>>>2");
  EXPECT_EQ(debug, (std::vector<std::string>{"GetAdURL requested! bannerIndex:2, isBackscreen:True",
                                             "GetAdURL return URL: " + m.Backscreen_BannerURLs[1]}));
}

// Each row replaces the feed and starts a new manager. Both sets must reject a feed with a bad
// shape. The last two rows break only the order of screens, by starting at 3 before 1 or by
// putting screen 2 between two slots of screen 1, and there the backscreen set must not complain.
TEST_F(IAS_ManagerTest, BrokenFeedsEndTheFillWithAnErrorAndNoBanners) {
  struct Row {
    const char* what;
    std::string body;
    bool mainOnly;  // the order rule is the main set's alone
  };
  const Row rows[] = {
      {"not JSON", "<html>promo server down</html>", false},
      {"no slots list", R"({"slot":[]})", false},
      {"slots not a list", R"({"slots":{"slotid":"1a"}})", false},
      {"a slot id of one character", R"({"slots":[{"slotid":"a","adurl":"x=a","imgurl":"i"}]})", false},
      {"screen digit 0", R"({"slots":[{"slotid":"0a","adurl":"x=a","imgurl":"i"}]})", false},
      {"a missing key", R"({"slots":[{"slotid":"1a","adurl":"x=a"}]})", false},
      {"a key that is not a text", R"({"slots":[{"slotid":"1a","adurl":7,"imgurl":"i"}]})", false},
      {"screens out of sequence",
       R"({"slots":[{"slotid":"3a","adurl":"x=a","imgurl":"i"},{"slotid":"1a","adurl":"x=b","imgurl":"i"}]})",
       true},
      {"a split screen",
       R"({"slots":[{"slotid":"1a","adurl":"x=a","imgurl":"i"},{"slotid":"2a","adurl":"x=b","imgurl":"i"},{"slotid":"1b","adurl":"x=c","imgurl":"i"}]})",
       true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // An error left by the previous row would otherwise satisfy the checks of this one.
    rt.log.Clear();
    server.Serve("/ad/1.json", 200, "application/json", r.body);
    IAS_Manager& m = StartManager();
    // A broken feed never makes the main set ready, so the wait is for the fills to stop running.
    ASSERT_TRUE(WaitSettled(m));
    EXPECT_FALSE(m.Main_IASReady());
    EXPECT_TRUE(m.Main_BannerURLs.empty());
    EXPECT_TRUE(rt.log.Contains(LogLevel::Error, "IAS Main feed is broken: "));
    // Compares in both directions: the backscreen error must be there for a bad shape and must be
    // absent for a bad order.
    EXPECT_EQ(rt.log.Contains(LogLevel::Error, "IAS Backscreen feed is broken: "), !r.mainOnly);
    rt.Frames(3);  // the game runs on
  }
}

// Feeds raw list texts to the parser and checks the names it keeps. Names are trimmed and the last
// character is taken off as the closing separator, so "a.b.one" without a comma yields "a.b.on".
// The warning belongs to a text that is there but holds no name, such as ","; a result without
// text stays silent.
TEST_F(IAS_ManagerTest, InstalledPackagesAreReadFromBothPrefixes) {
  struct Row {
    const char* what;
    std::optional<std::string> first, second;
    std::vector<std::string> apps;
    bool emptyLine;
  };
  const Row rows[] = {
      {"two names", "a.b.one,a.b.two,", "", {"a.b.one", "a.b.two"}, false},
      {"spaces around", "  a.b.one , a.b.two ,  ", std::nullopt, {"a.b.one", "a.b.two"}, false},
      {"a single separator", ",", "", {}, true},
      {"no trailing separator", "a.b.one", "", {"a.b.on"}, false},
      {"both prefixes", "a.b.one,", "c.d.two,", {"a.b.one", "c.d.two"}, false},
      {"white space only", "   ", "", {}, true},
      {"nothing at all", std::nullopt, std::nullopt, {}, false},
  };
  // The package list is read by a direct call below, so the fills can be left to fail.
  server.Serve("/ad/1.json", 500, "text/plain", "no feed needed");
  IAS_Manager& m = StartManager();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    auto b = std::make_shared<PrefixBridge>();
    // The manager's own prefixes serve as keys, which keeps the rows independent of their actual
    // values.
    b->lists[m.PackagePrefix1] = r.first;
    b->lists[m.PackagePrefix2] = r.second;
    DeviceBridge::SetCurrent(b);
    JarLoader::ResetClassState();
    rt.log.Clear();
    m.UpdateInstalledPackages();
    // The lists are compared in order: names from the first prefix come before those from the
    // second, and nothing from an earlier row may remain.
    EXPECT_EQ(m.InstalledApps(), r.apps);
    EXPECT_EQ(rt.log.Contains("Installed package array length was 0"), r.emptyLine);
  }
  // The desktop reaches no plugin: nothing is installed.
  DeviceBridge::SetCurrent(nullptr);
  JarLoader::ResetClassState();
  m.UpdateInstalledPackages();
  EXPECT_TRUE(m.InstalledApps().empty());
}

// Follows the plugin handles through their life: found on the first call, kept across a scene
// change, and looked up again after a reset or a failed attach. The attach count shows whether a
// call used the handles it already had.
TEST_F(IAS_ManagerTest, JarLoaderFindsThePluginOnceAndALaterCopyRemovesItself) {
  bridge->AnswerText(JarLoader::kPluginClass, "GetPackageList", "com.tolvik.a,");
  bridge->AnswerInt(JarLoader::kPluginClass, "GetDensity", 420);
  bridge->AnswerVoid(JarLoader::kPluginClass, "DisplayToast");
  // The flag is static and outlives the test, so it is switched off again at the end.
  JarLoader::LoggingEnabled = true;
  rt.Load("Scene1", [](Scene&) {});
  EXPECT_EQ(JarLoader::GetPackageList("com.tolvik."), "com.tolvik.a,");
  EXPECT_EQ(JarLoader::GetDensity(), 420);
  JarLoader::DisplayToastMessage("hello");
  // Three calls have gone out by now, and only the first one had to attach.
  EXPECT_EQ(bridge->attachCount(), 1);
  // The scene was loaded empty, so this object was made by the first call.
  EXPECT_TRUE(rt.scene().Find("JarLoaderObj"));
  EXPECT_TRUE(rt.log.Contains("JarLoader was created"));
  ASSERT_GE(bridge->calls().size(), 3u);
  const auto& toast = bridge->calls().back();
  EXPECT_EQ(toast.method, "DisplayToast");
  ASSERT_EQ(toast.args.size(), 3u);
  // The caller passed only the text; JarLoader itself adds the 5 as the third argument.
  EXPECT_EQ(std::get<int32_t>(toast.args[2]), 5);

  // The next scene's copy goes at once; the handles found earlier stay in use.
  rt.Load("Scene2", [](Scene& s) { s.CreateObject("JarLoaderObj").AddComponent<JarLoader>(); });
  // The duplicate is gone from the scene only after a frame has run.
  rt.Frames(1);
  EXPECT_FALSE(rt.scene().Find("JarLoaderObj"));
  EXPECT_TRUE(rt.log.Contains("Destroyed duplicate JarLoader!"));
  EXPECT_EQ(JarLoader::GetPackageList("com.tolvik."), "com.tolvik.a,");
  EXPECT_EQ(bridge->attachCount(), 1);

  // A failed attach leaves the handles unset and the next call tries again.
  JarLoader::ResetClassState();
  // A code other than 0 stands for failure here. The caller then gets an empty text, and the same
  // call succeeds once the code is 0 again.
  bridge->SetAttachCode(-3);
  EXPECT_EQ(JarLoader::GetPackageList("com.tolvik."), "");
  EXPECT_TRUE(rt.log.Contains("Failed to attach current thread to Java (Dalvik) VM"));
  EXPECT_TRUE(rt.log.Contains("Output was null or empty!"));
  bridge->SetAttachCode(0);
  EXPECT_EQ(JarLoader::GetPackageList("com.tolvik."), "com.tolvik.a,");
  JarLoader::LoggingEnabled = false;
}

}  // namespace
}  // namespace pc
