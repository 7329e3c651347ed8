#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "traffic/TrafficEnums.h"

namespace pc {

struct SettingsReadResult;

// The game's build settings: store page addresses, the promotion feed, advert ids
// and the publisher's package names. Compiled-in defaults; a settings file of
// `key = value` lines (blank lines and lines starting with '#' ignored) overrides
// them key by key. The game reads "settings.txt" from its data folder at start-up
// (see GameSession); the command line overrides what it says.
struct Settings {
  // The game's own store page (rating, quit dialog).
  std::string storePageUrl = "https://store.tolvik.example/apps/details?id=com.tolvik.patrolcity";
  // The publisher's page (more games).
  std::string developerPageUrl = "https://store.tolvik.example/apps/developer?id=Tolvik";
  // The cross-promotion feed; its path is "/ad/1.json". An http, https or file
  // address; "file:" followed by a relative path (no "//") is a file of the game's
  // assets folder, so the default is the sample feed shipped with the game. The
  // promotion server is https://promo.tolvik.example/ad/1.json.
  std::string promoFeedUrl = "file:promo/ad/1.json";
  // The feed of the quit dialogs' banners; empty: the same as promoFeedUrl.
  std::string promoFeedUrlBackscreen;
  // The game's own package id, so that it never promotes itself.
  std::string bundleId = "com.tolvik.patrolcity";
  // Package names of the publisher's apps start with one of these.
  std::string packagePrefix = "com.tolvik.";
  std::string packagePrefix2 = "com.tolvikstudio.";
  std::string adAppId = "tolvik-app-patrolcity";
  std::string adBannerId = "tolvik-banner-patrolcity";
  std::string adInterstitialId = "tolvik-interstitial-patrolcity";
  std::string adRewardedFuelId = "tolvik-rewarded-fuel-patrolcity";
  std::string adRewardedVehicleId = "tolvik-rewarded-vehicle-patrolcity";
  // The advertising SDK's published test ids, used in test mode.
  std::string adTestAppId = "tolvik-test-app";
  std::string adTestBannerId = "tolvik-test-banner";
  std::string adTestInterstitialId = "tolvik-test-interstitial";
  std::string adTestRewardedId = "tolvik-test-rewarded";
  // "1": every advert request but the custom-size banner uses the test ids.
  std::string adTestMode = "0";
  // The advert network: "local" (the desktop's house adverts), "scripted" (answers
  // only what a scenario raises), or "auto": local in a window, scripted headless
  // (scenarios, the headless demo), whose frames do not follow the wall clock the
  // local network times its answers by, and which must repeat exactly.
  std::string adNetwork = "auto";
  // The local network: [Units: s] [Limit: 0..600] how long a load takes; [Limit:
  // 0..1] the share of loads that get an advert (0: the game shows none) and the
  // share that fail as a network error; [Units: s] [Limit: 0.1..600] a rewarded
  // video's length.
  std::string adLoadDelay = "1.5";
  std::string adFillRate = "1";
  std::string adFailureRate = "0";
  std::string adVideoSeconds = "5";
  // "1": the player's car drives itself through the city (the headless demo).
  std::string demoDriver = "0";
  // How the city's traffic reacts when the player crashes into it, by name:
  // "NothingIgnoreCollisions" (stays on its lane), "StopBecomePhysical" (stops as
  // a wreck with its hazard lights on) or "SmartAIDynamicallyRejoin" (knocked
  // off its lane, then drives itself back).
  std::string trafficActionWhenHit = "SmartAIDynamicallyRejoin";
  // The on-screen pedals, steering arrows and handbrake: "auto" shows them while a
  // finger or the mouse uses them and fades them out for the keyboard and a pad,
  // "always" keeps them on screen, "never" hides them (they still answer a touch).
  std::string touchControls = "auto";
  // The keys of the driving screen's actions: one or two key names each (see
  // src/platform/input/Key.h). One key does one thing: a key given to two actions
  // is refused for the second, which keeps its own default keys.
  std::string keyThrottle = "W UpArrow";
  std::string keyBrake = "S DownArrow";
  std::string keyLeft = "A LeftArrow";
  std::string keyRight = "D RightArrow";
  std::string keyHandbrake = "Space";
  std::string keyCamera = "C";
  std::string keyReset = "R";
  std::string keySiren = "H";
  std::string keyPause = "P";

  // The settings of this run: the defaults until Load or Use changes them.
  static const Settings& Current();
  static void Use(Settings settings);
  // Overrides one setting of Current() by its name (the field names above, e.g.
  // "storePageUrl"); false for an unknown name, which changes nothing.
  static bool Override(std::string_view key, std::string_view value);

  // Reads a settings file over the defaults and makes what it read Current(). A line
  // without '=', with an unknown key or a value of the wrong kind is reported (and
  // logged) and skipped; the other lines still apply. A missing or unreadable file,
  // or one larger than kMaxFileBytes, is reported and leaves Current() as it was.
  static constexpr size_t kMaxFileBytes = 64 * 1024;
  static SettingsReadResult Load(const std::filesystem::path& path);
  // The same for text already in memory; the Current() settings are not touched.
  static SettingsReadResult Parse(std::string_view text);

  // Why `value` does not fit the setting `key` (a number out of its range, a word
  // that is not one of its choices); empty when it fits or the key takes any text.
  static std::string CheckValue(std::string_view key, std::string_view value);
  // Makes the key* settings the keys of the game (KeyBindings::Current()); returns
  // one line per refused binding, each also logged.
  static std::vector<std::string> ApplyKeyBindings(const Settings& settings);
  // A number setting as a float, or `fallback` when it does not parse.
  static float Number(const std::string& value, float fallback);
  // The reaction a trafficActionWhenHit value names; nothing for any other text.
  static std::optional<ActionWhenHit> ParseActionWhenHit(std::string_view name);
};

struct SettingsReadResult {
  Settings settings;
  // One line per problem, with its line number; empty when everything was read.
  std::vector<std::string> errors;
  bool ok() const { return errors.empty(); }
};

}  // namespace pc
