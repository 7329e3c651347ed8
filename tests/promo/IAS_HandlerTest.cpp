/*
 * Tests the buttons that show promo banners: which image each one displays, when it changes, and
 * what a press opens. IAS_Manager fills a main and a backscreen set from a feed on the test
 * server, and each IAS_Handler picks its banner by set and bannerID. Handlers follow the manager
 * from frame to frame, so after WaitReady the tests run a little longer before looking at a
 * button.
 */
#include "PromoFixture.h"
#include "platform/os/Application.h"
#include "platform/ui/UIButton.h"
#include "promo/IAS_Handler.h"

namespace pc {
namespace {

class IAS_HandlerTest : public test::PromoTest {
 protected:
  // The manager and one button per (set, banner) in one scene.
  IAS_Manager& StartWithButtons(const std::vector<std::pair<bool, int>>& buttons,
                                const std::function<void(IAS_Manager&)>& configure = {}) {
    IAS_Manager& m = StartManager(configure);
    Scene& scene = rt.scene();
    for (auto [backscreen, id] : buttons) {
      SceneObject& obj = scene.CreateObject((backscreen ? "Back" : "Main") + std::to_string(id));
      obj.AddComponent<UIImage>();
      IAS_Handler& h = obj.AddComponent<IAS_Handler>();
      // Both fields are set before another frame runs, so the handler does not start following the
      // default banner.
      h.bannerID = id;
      h.backscreen_ad = backscreen;
      handlers.push_back(&h);
    }
    return m;
  }
  // In the order of the buttons passed in. The scene owns the handlers, so these pointers must not
  // be used once it is replaced.
  std::vector<IAS_Handler*> handlers;
};

TEST_F(IAS_HandlerTest, AButtonShowsItsBannerAndFollowsRefillsOfItsOwnSetOnly) {
  // The digit of a slot id is the screen and the letter the slot within it. Banner 2 of the main
  // set is therefore index 1 of the manager's lists.
  ServeFeed(
      {{"2a", "com.tolvik.b1"}, {"2b", "com.tolvik.b2"}, {"2c", "com.tolvik.b3"}, {"1a", "com.tolvik.a1"}});
  IAS_Manager& m = StartWithButtons({{false, 2}, {true, 1}}, [](IAS_Manager& mm) { mm.isAd2 = true; });
  IAS_Handler& main2 = *handlers[0];
  IAS_Handler& back1 = *handlers[1];
  EXPECT_EQ(main2.TextureIas->color.a, 0.0f) << "invisible until its image arrives";
  ASSERT_TRUE(WaitReady(m));
  rt.Seconds(0.2f);
  ASSERT_TRUE(main2.textureSet);
  EXPECT_EQ(main2.TextureIas->color.a, 1.0f);
  EXPECT_EQ(main2.TextureIas->texture, m.Main_BannerTextures[1]);
  EXPECT_EQ(m.Main_BannerSlotIDs[1], "2b");
  // Holding the pointer keeps the old texture alive, so a new image cannot reuse its address and
  // pass for the same one.
  const std::shared_ptr<Texture2D> backImage = back1.TextureIas->texture;
  ASSERT_TRUE(backImage);

  // A main refill: the main button keeps its image until the refill completes, then
  // shows screen 2's next slot; the backscreen button is left alone.
  m.ResetMainBanners();
  rt.Frames(1);
  EXPECT_TRUE(main2.TextureIas->texture);
  ASSERT_TRUE(WaitReady(m));
  rt.Seconds(0.2f);
  EXPECT_EQ(m.Main_BannerSlotIDs[1], "2a") << "reversed, screen 2 is 2c, 2b, 2a: the next after 2b";
  EXPECT_EQ(main2.TextureIas->texture, m.Main_BannerTextures[1]);
  EXPECT_EQ(back1.TextureIas->texture, backImage);
  const float backTime = back1.LastUpdated;
  const float mainTime = main2.LastUpdated;

  // A backscreen refill moves the backscreen button only.
  rt.Seconds(0.2f);
  // The 0.2 s before this moves the time on, so an update by the refill gives a LastUpdated that
  // is strictly greater.
  m.ResetBackscreenBanners();
  ASSERT_TRUE(WaitReady(m));
  rt.Seconds(0.2f);
  EXPECT_GT(back1.LastUpdated, backTime);
  EXPECT_EQ(main2.LastUpdated, mainTime);
  EXPECT_EQ(back1.TextureIas->texture, m.Backscreen_BannerTextures[0]);
}

TEST_F(IAS_HandlerTest, APressOpensOnlyAWebOrStoreLinkAndNothingWhileNotReady) {
  struct Row {
    std::string link;
    bool opens;
  };
  // A good scheme is not enough: the links with a space and semicolon or with a newline start with
  // https and are still refused. An id in the query does not help a link with another scheme.
  const Row rows[] = {
      {"https://store.tolvik.example/apps/details?id=com.tolvik.a", true},
      {"http://store.tolvik.example/apps/details?id=com.tolvik.a", true},
      {"market://details?id=com.tolvik.a", true},
      {"", false},
      {"file:///etc/passwd?id=com.tolvik.a", false},
      {"javascript:alert(1)?id=com.tolvik.a", false},
      {"https://store.example/?id=a; rm -rf ~", false},
      {"https://store.example/?id=a\n", false},
      {"xdg-open --help?id=com.tolvik.a", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.link);
    // The list of opened addresses keeps growing across rows, so each row compares with its own
    // starting count.
    const size_t opened = Application::openedURLs().size();
    rt.log.Clear();
    // A feed whose one main slot links to r.link.
    std::string escaped;
    // A raw newline is not valid inside a JSON string. Escaped, the feed still parses and the
    // newline reaches the link itself.
    for (char c : r.link) escaped += c == '\n' ? std::string("\\n") : std::string(1, c);
    server.Serve("/img/a.png", 200, "image/png", ImagePng("a"));
    server.Serve("/ad/1.json", 200, "application/json",
                 R"({"slots":[{"slotid":"1a","adurl":")" + escaped + R"(","imgurl":")" +
                     server.Url("/img/a.png") + "\"}]}");
    IAS_Manager& m = StartWithButtons({{false, 1}});
    handlers.back()->FncBtnPress();  // not ready yet
    EXPECT_EQ(Application::openedURLs().size(), opened);
    EXPECT_TRUE(rt.log.Contains("Main1: I am clicked."));
    ASSERT_TRUE(RunUntil([&] { return m.Main_IASReady(); }));
    handlers.back()->FncBtnPress();
    EXPECT_EQ(Application::openedURLs().size(), opened + (r.opens ? 1 : 0));
    if (r.opens) {
      EXPECT_EQ(Application::openedURLs().back(), r.link);
    }
    // The log was cleared for this row, so 2 means both presses were logged, including the early
    // one and those whose link was refused.
    EXPECT_EQ(rt.log.Count("Main1: I am clicked."), 2);
    // The next row starts a new manager and buttons, and back() must not be able to return one
    // from this row.
    handlers.clear();
  }
}

}  // namespace
}  // namespace pc
