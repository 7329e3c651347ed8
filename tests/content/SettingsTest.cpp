/*
 * Feeds settings text and files to the parser and checks that one bad line never costs the good
 * ones: each wrong line gives an error, and its key keeps the default. Parse only returns a
 * result, while Load, Override and Use change the settings that Current() hands out, and
 * ApplyKeyBindings changes the current key bindings. Both are shared by the whole process, so the
 * tests that change them put the defaults back at the end.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "content/Settings.h"
#include "platform/core/Log.h"
#include "platform/input/KeyBindings.h"

namespace pc {
namespace {

TEST(SettingsTest, AFileOverridesTheDefaultsKeyByKeyAndReportsWhatItCannotRead) {
  const Settings defaults;
  // The text mixes what a hand-edited file may hold: a comment, a blank line, stray spaces, a
  // Windows line ending. A line is split at its first '=' and both halves are trimmed.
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
  // The errors below are expected, so they are kept off the console; the capture still receives
  // them.
  Log::SetConsoleEnabled(false);
  LogCapture log;
  std::string pattern = (std::filesystem::temp_directory_path() / "pc-settings-XXXXXX").string();
  // mkdtemp writes the folder's real name over the X characters in place, so pattern must be
  // writable and is read only after the call.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path folder = pattern;

  SettingsReadResult missing = Settings::Load(folder / "absent.cfg");
  EXPECT_FALSE(missing.ok());
  // Holds only if the defaults are still current, which is why each test that changes them
  // restores them.
  EXPECT_EQ(Settings::Current().storePageUrl, Settings{}.storePageUrl);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "cannot read settings file"));

  std::ofstream(folder / "game.cfg") << "bundleId = com.example.game\nbogus = 1\n";
  SettingsReadResult loaded = Settings::Load(folder / "game.cfg");
  // One bad line is reported, yet the rest of the file still becomes current.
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

namespace pc {
namespace {

// Key bindings and the touch controls in a file with wrong lines: the good keys
// stay, each bad one is reported, and the keys that apply take the actions.
TEST(SettingsTest, ABadFileKeepsItsGoodKeysAndTheirBindingsApply) {
  // Four of the six lines are wrong: an unknown key name, three keys for one action, a value
  // touchControls does not take, and a setting that does not exist. Errors keep the order of the
  // lines, so the first is about keyBrake.
  SettingsReadResult read = Settings::Parse(
      "keyThrottle = I\n"
      "keyBrake = NoSuchKey\n"
      "keyLeft = J L M\n"
      "touchControls = sometimes\n"
      "touchControls2 = always\n"
      "keySiren = G\n");
  EXPECT_EQ(read.settings.keyThrottle, "I");
  EXPECT_EQ(read.settings.keySiren, "G");
  EXPECT_EQ(read.settings.keyBrake, "S DownArrow");
  EXPECT_EQ(read.settings.keyLeft, "A LeftArrow");
  EXPECT_EQ(read.settings.touchControls, "auto");
  ASSERT_EQ(read.errors.size(), 4u);
  EXPECT_NE(read.errors[0].find("no key 'NoSuchKey'"), std::string::npos) << read.errors[0];

  // An empty list means no binding was refused.
  EXPECT_TRUE(Settings::ApplyKeyBindings(read.settings).empty());
  const KeyBindings& keys = KeyBindings::Current();
  EXPECT_EQ(keys.Text(InputAction::Throttle), "I");
  // The new key replaces both defaults of the action, so W is left without one.
  EXPECT_EQ(keys.ActionOf(Key::W), std::nullopt);
  EXPECT_EQ(keys.ActionOf(Key::G), InputAction::Siren);
  EXPECT_EQ(keys.Text(InputAction::Brake), "S DownArrow");

  // Two actions swap their keys; a key given twice is refused for the second action.
  Settings swapped;
  // Throttle takes S while Brake gives it up for W. That works only if conflicts are judged
  // against the new set as a whole, not against the bindings still in force. Reset then asks for S
  // too, is refused, and keeps R.
  swapped.keyThrottle = "S";
  swapped.keyBrake = "W";
  swapped.keyReset = "S";
  std::vector<std::string> refused = Settings::ApplyKeyBindings(swapped);
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0], "Key binding of Reset refused: S is already the key of Throttle");
  EXPECT_EQ(keys.ActionOf(Key::W), InputAction::Brake);
  EXPECT_EQ(keys.Text(InputAction::Reset), "R");
  Settings::ApplyKeyBindings(Settings{});
}

TEST(SettingsTest, KeyBindingsRefuseAKeyOfAnotherAction) {
  KeyBindings keys;
  // Bind takes a slot, 0 or 1, and returns the reason for a refusal; an empty string means the key
  // was bound. A refused call leaves the action's keys as they were.
  EXPECT_EQ(keys.Bind(InputAction::Camera, 1, Key::W), "W is already the key of Throttle");
  EXPECT_EQ(keys.Text(InputAction::Camera), "C");
  EXPECT_EQ(keys.Bind(InputAction::Camera, 1, Key::V), "");
  EXPECT_EQ(keys.Text(InputAction::Camera), "C V");
  EXPECT_EQ(keys.Bind(InputAction::Camera, 2, Key::B), "an action has 2 keys");
  EXPECT_EQ(keys.Bind(InputAction::Pause, 0, Key::Escape), "Escape is the back key and cannot be bound");
  EXPECT_EQ(keys.BindText(InputAction::Siren, "Q, E"), "");
  EXPECT_EQ(keys.Text(InputAction::Siren), "Q E");
  EXPECT_EQ(keys.BindText(InputAction::Siren, ""), "Siren takes one or two keys");
  EXPECT_EQ(KeyBindings::ActionFromName("handbrake"), InputAction::Handbrake);
}

}  // namespace
}  // namespace pc
