/*
 * Gives the promotion manager feeds, images and cache files that are broken, oversized or oddly
 * named, and checks that each fill still comes to an end. Every row starts from an empty cache and
 * a few known files around it, sets up its case, takes a snapshot of the files outside the cache
 * and runs a manager until both sets settle. A bad feed leaves the sets not ready, while a bad
 * image still lets them complete. Afterwards the snapshot must be unchanged and the cache may hold
 * only correctly named copies of the image served.
 */
#include <map>

#include "PromoFixture.h"
#include "platform/files/Files.h"
#include "promo/IAS_CacheNames.h"

namespace pc {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// 52,428,800 bytes.
constexpr size_t kFiftyMegabytes = 50u * 1024u * 1024u;

class PromoHostileInputTest : public test::PromoTest {
 protected:
  // Every file outside the cache folder with its size and time.
  std::map<std::string, std::pair<uintmax_t, fs::file_time_type>> Outside() {
    // Size and write time together also reveal a file that was rewritten with the same content.
    std::map<std::string, std::pair<uintmax_t, fs::file_time_type>> files;
    // The walk starts at the temporary root, one level above the data folder, so it also sees
    // files that land beside the data folder.
    for (auto it = fs::recursive_directory_iterator(temp.Path()); it != fs::recursive_directory_iterator();
         ++it) {
      if (it->path() == cacheFolder) {
        // Keeps the walk from descending into the cache, whose files are expected to change.
        it.disable_recursion_pending();
        continue;
      }
      if (it->is_regular_file()) files[it->path().string()] = {it->file_size(), it->last_write_time()};
    }
    return files;
  }
  void Feed(const std::string& imgurl) {
    // The address is pasted into the JSON text unescaped, so a caller must escape characters that
    // JSON treats specially.
    server.Serve("/ad/1.json", 200, "application/json",
                 R"({"slots":[{"slotid":"1a","adurl":"https://s.example/?id=com.tolvik.a","imgurl":")" +
                     imgurl + "\"}]}");
  }
};

TEST_F(PromoHostileInputTest, TheGameRunsOnAndNothingOutsideTheCacheIsWrittenOrRemoved) {
  struct Row {
    const char* what;
    std::function<void()> setup;
    bool ready;        // the sets complete (else they stay not ready)
    // An empty text means that the source is not checked.
    const char* from;  // where main banner 1's image came from, when ready
  };
  const std::string png = ImagePng("com.tolvik.a");
  const Row rows[] = {
      {"a feed served slowly past the timeout",
       [&] { server.Route("/ad/1.json", test::LocalHttpServer::Trickle(1000, 50ms)); }, false, ""},
      {"a 500 status", [&] { server.Serve("/ad/1.json", 500, "text/html", "<h1>oops</h1>"); }, false, ""},
      {"a truncated body",
       [&] {
         server.Route("/ad/1.json", [](int socket, const std::atomic<bool>&) {
           // The header promises 500 bytes but only 25 follow.
           test::LocalHttpServer::SendAll(socket, test::LocalHttpServer::Head(200, "application/json", 500) +
                                                      R"({"slots":[{"slotid":"1a",)");
         });
       },
       false, ""},
      {"a 50 MB feed",
       [&] { server.Route("/ad/1.json", test::LocalHttpServer::Flood(kFiftyMegabytes, true)); }, false, ""},
      {"a 50 MB image",
       [&] {
         // The feed itself is sound in this row, so only the image fails; the set completes and
         // records the source as "failed".
         Feed(server.Url("/img/huge.png?1"));
         server.Route("/img/huge.png", test::LocalHttpServer::Flood(kFiftyMegabytes, false));
       },
       true, "failed"},
      {"an HTML page as an image",
       [&] {
         Feed(server.Url("/img/page.png?1"));
         server.Serve("/img/page.png", 200, "text/html", "<!DOCTYPE html><html><body>Moved</body></html>");
       },
       true, "failed"},
      {"a PNG that declares 100000 x 100000 pixels",
       [&] {
         Feed(server.Url("/img/giant.png?1"));
         // 100000 x 100000 is ten billion pixels, about 40 GB at four bytes each, so the image has
         // to be refused on its declared size.
         server.Serve("/img/giant.png", 200, "image/png", test::PngDeclaring(100000, 100000));
       },
       true, "failed"},
      {"a 0-byte cache file",
       [&] {
         Feed(server.Url("/img/zero.png?1"));
         server.Serve("/img/zero.png", 200, "image/png", png);
         fs::create_directories(cacheFolder);
         // zero_1.png is the cache name for /img/zero.png?1: the base name, the text after the
         // question mark, then the extension. The empty file must count as not cached, so the
         // image comes from the network.
         test::WriteBytes(cacheFolder / "zero_1.png", "");
       },
       true, "network"},
      {"a redirect loop",
       [&] {
         Feed(server.Url("/img/loop.png?1"));
         // The address redirects to itself, so the request has to give up by itself before the set
         // can complete.
         server.Redirect("/img/loop.png", "/img/loop.png");
       },
       true, "failed"},
      {"percent-encoded separators",
       [&] {
         // Once decoded, the name reads ../../store.db, a path that leads out of the cache folder.
         // The image may be shown, but no file may appear at such a place.
         Feed(server.Url("/img/..%2F..%2Fstore.db?1"));
         server.Serve("/img/..%2F..%2Fstore.db", 200, "image/png", png);
       },
       true, "network"},
      {"backslashes",
       [&] {
         // Four backslashes in the source are two in the JSON text and one in the address, which
         // is why the route below is written with half as many.
         Feed(server.Url("/img/..\\\\..\\\\..\\\\outside.png?1"));
         server.Route("/img/..\\..\\..\\outside.png", [png](int socket, const std::atomic<bool>&) {
           test::LocalHttpServer::SendAll(socket,
                                          test::LocalHttpServer::Head(200, "image/png", png.size()) + png);
         });
       },
       true, ""},
      {"a query that holds a path",
       [&] {
         // The text after the question mark becomes part of the cache name, so a path there is as
         // delicate as one in the name itself. The route leaves the query out.
         Feed(server.Url("/img/q.png?../../../outside.png"));
         server.Serve("/img/q.png", 200, "image/png", png);
       },
       true, "network"},
      {"a name too long for the file system",
       [&] {
         // The name has 404 characters, while common file systems stop at 255. Failing to store
         // the image must not keep it from being shown.
         const std::string name = std::string(400, 'n') + ".png";
         Feed(server.Url("/img/" + name + "?1"));
         server.Serve("/img/" + name, 200, "image/png", png);
       },
       true, "network"},
      {"a feed from the network naming a local file",
       [&] { Feed(FileURLFor((temp.Path() / "outside.png").string())); }, true, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // An image cached by an earlier row would change where this row's image comes from. This has
    // to come before the setup, which may place its own cache file.
    fs::remove_all(cacheFolder);
    test::WriteBytes(dataFolder / "store.db", "progress");
    // The name has the same shape as a cache file, so a clean-up that went by names in the wrong
    // folder would remove it and change the snapshot.
    test::WriteBytes(dataFolder / "navmesh_1.bin", "mesh");
    test::WriteBytes(temp.Path() / "outside.png", png);
    fs::create_directories(cacheFolder);
    r.setup();
    // Taken after the setup and before the manager starts, so any difference is the manager's
    // doing.
    const auto before = Outside();
    IAS_Manager& m = StartManager([](IAS_Manager& mm) {
      // One feed at 2 seconds and one image at 5 stay well within the 15 seconds that WaitSettled
      // allows.
      mm.FeedRequest.timeoutSeconds = 2.0f;
      mm.ImageRequest.timeoutSeconds = 5.0f;
    });
    ASSERT_TRUE(WaitSettled(m));
    rt.Frames(5);  // the game runs on
    EXPECT_EQ(m.Main_IASReady(), r.ready);
    EXPECT_EQ(m.Backscreen_IASReady(), r.ready);
    if (r.ready) {
      // The feed has one slot, so a completed set holds one texture even if its image failed.
      ASSERT_EQ(m.Main_BannerTextures.size(), 1u);
      // The backscreen fill may have loaded the shared image first: then it comes from memory.
      const std::string from = m.Main_BannerSources[0].from;
      if (*r.from) {
        EXPECT_TRUE(from == r.from || (from == "memory" && std::string(r.from) == "network")) << from;
      }
      // Alignment: one backscreen image per backscreen link shown.
      EXPECT_EQ(m.Backscreen_BannerTextures.size(), 1u);
    }
    EXPECT_EQ(Outside(), before);
    for (const FileEntry& e : Files::ListFiles(cacheFolder).value) {
      EXPECT_TRUE(IAS_CacheFileName::IsCacheFile(e.name)) << e.name;
      // Rows whose image failed must leave no file behind, since anything stored is compared with
      // the one good image.
      EXPECT_EQ(test::ReadBytes(e.path), png) << "the cache keeps nothing that is not the image";
    }
  }
}

}  // namespace
}  // namespace pc
