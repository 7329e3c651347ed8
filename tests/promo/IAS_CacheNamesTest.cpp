/*
 * Pins down how an image address becomes a cache file name and back into a decision about files on
 * disk. SplitImageURL separates the address from its timestamp, IAS_CacheFileName::Make turns both
 * into a name, and IsCacheFile recognises names of that form. Make and IsCacheFile have to agree,
 * because a name that Make produces but IsCacheFile rejects would not count as a cache file.
 * ResolveImageURL and FileURLFor are checked on their own.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "promo/IAS_CacheNames.h"

namespace pc {
namespace {

TEST(IAS_CacheNames, TimestampsAndFileNamesFollowTheImageAddress) {
  struct Row {
    const char* url;
    const char* base;
    int timestamp;
    const char* fileName;
  };
  // The timestamp is the number after the first question mark, up to a second one: "?5?9" gives 5.
  // Text that is no number, an empty query or a value too large for an int gives 0, while -3 is
  // kept. The number goes in front of the last dot, so a.b.c.png becomes a.b.c_12.png.
  const Row rows[] = {
      {"http://cdn.example/img/race01.png?77", "http://cdn.example/img/race01.png", 77, "race01_77.png"},
      {"http://cdn.example/img/race01.png", "http://cdn.example/img/race01.png", 0, "race01_0.png"},
      {"http://cdn.example/img/race01.png?v=2", "http://cdn.example/img/race01.png", 0, "race01_0.png"},
      {"http://cdn.example/img/race01.png?5?9", "http://cdn.example/img/race01.png", 5, "race01_5.png"},
      {"http://cdn.example/img/banner?4", "http://cdn.example/img/banner", 4, "banner_4"},
      {"http://cdn.example/a.jpg?-3", "http://cdn.example/a.jpg", -3, "a_-3.jpg"},
      {"http://cdn.example/a.jpg?99999999999", "http://cdn.example/a.jpg", 0, "a_0.jpg"},
      {"http://cdn.example/a.jpg?", "http://cdn.example/a.jpg", 0, "a_0.jpg"},
      {"http://cdn.example/a.b.c.png?12", "http://cdn.example/a.b.c.png", 12, "a.b.c_12.png"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.url);
    IAS_ImageURL split = SplitImageURL(r.url);
    EXPECT_EQ(split.base, r.base);
    EXPECT_EQ(split.timestamp, r.timestamp);
    IAS_CacheFileName name = IAS_CacheFileName::Make(split.base, split.timestamp);
    EXPECT_EQ(name.fileName, r.fileName);
    // The extension includes its dot and is empty for an address without one, so "banner" + "_" +
    // "4" + "" still adds up to the file name.
    EXPECT_EQ(name.name + "_" + std::to_string(split.timestamp) + name.extension, name.fileName);
    EXPECT_TRUE(IAS_CacheFileName::IsCacheFile(name.fileName));
  }
}

TEST(IAS_CacheNames, NoAddressNamesAFileOutsideTheCacheFolderOrAHiddenOne) {
  // The two strings with an explicit length contain a NUL character; built from the plain literal
  // they would end there, and the part behind it would go untested.
  const std::string hostile[] = {
      "http://cdn.example/..%2F..%2Fstore.db",
      "http://cdn.example/%2e%2e%2f%2e%2e%2fnavmesh.bin",
      "http://cdn.example/img\\..\\..\\store.db",
      "http://cdn.example/img/x.png?../../../etc/passwd",
      "http://cdn.example/x.png#/../../store.db",
      std::string("http://cdn.example/a\0/../../b.png", 33),
      std::string("http://cdn.example/a\0b.png", 26),
      "http://cdn.example/" + std::string(5000, 'n') + ".png",
      "http://cdn.example/x." + std::string(300, 'e'),
      "http://cdn.example/",
      "http://cdn.example/.",
      "http://cdn.example/..",
      "http://cdn.example/.hidden.png",
      "http://cdn.example/...png",
      "http://cdn.example/-rf.png",
      "http://cdn.example/a b*?.png",
      "file:///etc/passwd",
      "",
  };
  const std::filesystem::path folder = "/data/promo-cache";
  for (const std::string& url : hostile) {
    SCOPED_TRACE(url.substr(0, 80));
    IAS_ImageURL split = SplitImageURL(url);
    const std::string name = IAS_CacheFileName::Make(split.base, split.timestamp).fileName;
    EXPECT_TRUE(IAS_CacheFileName::IsCacheFile(name)) << name;
    // The length of 3 keeps the NUL in the set of forbidden characters.
    EXPECT_EQ(name.find_first_of(std::string("/\\\0", 3)), std::string::npos) << name;
    EXPECT_NE(name.front(), '.');
    EXPECT_NE(name.front(), '-');
    // The 5000 and 300 character parts must be shortened, as common file systems limit a name to
    // 255 bytes.
    EXPECT_LT(name.size(), 128u);
    // lexically_normal resolves ".." by text alone, without touching the disk. The parent stays
    // the cache folder if the name is a single plain component.
    EXPECT_EQ((folder / name).lexically_normal().parent_path(), folder) << name;
  }
  // Two addresses that clean up alike keep two files.
  EXPECT_NE(IAS_CacheFileName::Make("http://a/x y.png", 0).fileName,
            IAS_CacheFileName::Make("http://a/x*y.png", 0).fileName);
}

TEST(IAS_CacheNames, OnlyTheCacheNamingRuleMarksACacheFile) {
  // Several of these miss the rule by one detail: no number after the underscore, no name before
  // it, a letter behind the number, a slash in the extension or a leading dot.
  for (const char* other :
       {"store.db", "store.db-journal", ".race01_7.png.part-a1b2c3", "navmesh.bin", "notes.txt",
        "race01_.png", "_7.png", "race01_7.p/ng", "race01_7x.png", ".hidden_3.png"})
    EXPECT_FALSE(IAS_CacheFileName::IsCacheFile(other)) << other;
  for (const char* mine : {"race01_7.png", "banner_0", "img-0a1b2c3d_-4.jpeg"})
    EXPECT_TRUE(IAS_CacheFileName::IsCacheFile(mine)) << mine;
}

TEST(IAS_CacheNames, RelativeImageAddressesComeFromTheFeedsOwnPlace) {
  // A plain relative path starts from the feed's folder, a leading slash from the host's root, and
  // a full address is kept as it is.
  EXPECT_EQ(ResolveImageURL("http://promo.example/ad/1.json", "banners/a.png?3"),
            "http://promo.example/ad/banners/a.png?3");
  EXPECT_EQ(ResolveImageURL("http://promo.example/ad/1.json", "/img/a.png"),
            "http://promo.example/img/a.png");
  EXPECT_EQ(ResolveImageURL("file:///opt/game/assets/promo/ad/1.json", "banners/a.png?3"),
            "file:///opt/game/assets/promo/ad/banners/a.png?3");
  EXPECT_EQ(ResolveImageURL("http://promo.example/ad/1.json", "https://cdn.example/a.png?1"),
            "https://cdn.example/a.png?1");
  // A feed from the network never points at a file on this device.
  EXPECT_EQ(ResolveImageURL("https://promo.example/ad/1.json", "file:///home/player/photo.png"), "");
  // The percent sign must be escaped as well, or "%x" in a folder or file name would be read as
  // the start of an escape.
  EXPECT_EQ(FileURLFor("/tmp/a b/%x.png"), "file:///tmp/a%20b/%25x.png");
}

}  // namespace
}  // namespace pc
