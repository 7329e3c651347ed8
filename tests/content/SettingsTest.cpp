#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "content/Settings.h"
#include "platform/core/Log.h"

namespace pc {
namespace {

TEST(SettingsTest, AFileOverridesTheDefaultsKeyByKeyAndReportsWhatItCannotRead) {
  const Settings defaults;
  SettingsReadResult read = Settings::Parse(
      "# build settings\n"
      "\n"
      "storePageUrl = https://store.example/apps/details?id=x.y\n"
      "  adBannerId=banner-7  \r\n"
      "no equals sign here\n"
      "colour = red\n"
      "promoFeedUrl =\n");
  EXPECT_EQ(read.settings.storePageUrl, "https://store.example/apps/details?id=x.y")
      << "the value keeps its own '=' and '?'";
  EXPECT_EQ(read.settings.adBannerId, "banner-7");
  EXPECT_EQ(read.settings.promoFeedUrl, "") << "an empty value is a value";
  EXPECT_EQ(read.settings.developerPageUrl, defaults.developerPageUrl);
  EXPECT_EQ(read.errors,
            (std::vector<std::string>{"line 5: expected key = value", "line 6: unknown setting 'colour'"}));
  EXPECT_FALSE(read.ok());
}

TEST(SettingsTest, LoadMakesWhatItReadCurrentAndAMissingFileChangesNothing) {
  Log::SetConsoleEnabled(false);
  LogCapture log;
  std::string pattern = (std::filesystem::temp_directory_path() / "pc-settings-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path folder = pattern;

  SettingsReadResult missing = Settings::Load(folder / "absent.cfg");
  EXPECT_FALSE(missing.ok());
  EXPECT_EQ(Settings::Current().storePageUrl, Settings{}.storePageUrl);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "cannot read settings file"));

  std::ofstream(folder / "game.cfg") << "bundleId = com.example.game\nbogus = 1\n";
  SettingsReadResult loaded = Settings::Load(folder / "game.cfg");
  EXPECT_EQ(loaded.errors.size(), 1u);
  EXPECT_EQ(Settings::Current().bundleId, "com.example.game");
  EXPECT_TRUE(log.Contains(LogLevel::Error, "unknown setting 'bogus'"));

  EXPECT_TRUE(Settings::Override("storePageUrl", "https://store.example/other"));
  EXPECT_FALSE(Settings::Override("nothing", "x"));
  EXPECT_EQ(Settings::Current().storePageUrl, "https://store.example/other");

  Settings::Use(Settings{});
  std::filesystem::remove_all(folder);
  Log::SetConsoleEnabled(true);
}

}  // namespace
}  // namespace pc
