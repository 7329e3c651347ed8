/*
 * Keeps the settings of the run in one shared object and fills it from text. Load reads a file and
 * hands the text to Parse, which looks up each key with Field, checks the value and writes it into
 * a fresh set of defaults; Use then replaces the shared object in one step. Values stay strings
 * and are turned into numbers or enums where they are needed. ApplyKeyBindings is a separate step:
 * changing the settings does not change the keys until it is called.
 */
#include "content/Settings.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <utility>

#include "platform/core/Log.h"
#include "platform/input/KeyBindings.h"

namespace pc {

namespace {

// Built on first use, so code running during static initialisation can already ask for it. Use
// assigns into this same object, so a reference from Current() stays valid and shows the new
// values.
Settings& CurrentSettings() {
  static Settings settings;
  return settings;
}

// Returns a view into the same text, valid as long as that text. Stripping '\r' lets files with
// Windows line ends parse like any other.
std::string_view Trim(std::string_view s) {
  const char* kSpace = " \t\r";
  size_t first = s.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  size_t last = s.find_last_not_of(kSpace);
  return s.substr(first, last - first + 1);
}

// The one table from setting names to members, shared by Parse and Override: a new setting needs a
// line here or its name is unknown to both. Names match exactly, case included. The pointer leads
// into `s` and must not outlive it.
std::string* Field(Settings& s, std::string_view key) {
  if (key == "storePageUrl") return &s.storePageUrl;
  if (key == "developerPageUrl") return &s.developerPageUrl;
  if (key == "promoFeedUrl") return &s.promoFeedUrl;
  if (key == "promoFeedUrlBackscreen") return &s.promoFeedUrlBackscreen;
  if (key == "bundleId") return &s.bundleId;
  if (key == "packagePrefix") return &s.packagePrefix;
  if (key == "packagePrefix2") return &s.packagePrefix2;
  if (key == "adAppId") return &s.adAppId;
  if (key == "adBannerId") return &s.adBannerId;
  if (key == "adInterstitialId") return &s.adInterstitialId;
  if (key == "adRewardedFuelId") return &s.adRewardedFuelId;
  if (key == "adRewardedVehicleId") return &s.adRewardedVehicleId;
  if (key == "demoDriver") return &s.demoDriver;
  if (key == "adTestAppId") return &s.adTestAppId;
  if (key == "adTestBannerId") return &s.adTestBannerId;
  if (key == "adTestInterstitialId") return &s.adTestInterstitialId;
  if (key == "adTestRewardedId") return &s.adTestRewardedId;
  if (key == "adTestMode") return &s.adTestMode;
  if (key == "adNetwork") return &s.adNetwork;
  if (key == "touchControls") return &s.touchControls;
  if (key == "keyThrottle") return &s.keyThrottle;
  if (key == "keyBrake") return &s.keyBrake;
  if (key == "keyLeft") return &s.keyLeft;
  if (key == "keyRight") return &s.keyRight;
  if (key == "keyHandbrake") return &s.keyHandbrake;
  if (key == "keyCamera") return &s.keyCamera;
  if (key == "keyReset") return &s.keyReset;
  if (key == "keySiren") return &s.keySiren;
  if (key == "keyPause") return &s.keyPause;
  if (key == "adLoadDelay") return &s.adLoadDelay;
  if (key == "adFillRate") return &s.adFillRate;
  if (key == "adFailureRate") return &s.adFailureRate;
  if (key == "adVideoSeconds") return &s.adVideoSeconds;
  if (key == "trafficActionWhenHit") return &s.trafficActionWhenHit;
  return nullptr;
}

// The range of a number setting, or nothing for a setting that is not a number.
bool NumberRange(std::string_view key, float& lo, float& hi) {
  // For other keys lo and hi are left as they were, so callers look at the result first.
  if (key == "adLoadDelay") {
    lo = 0.0f;
    hi = 600.0f;
  } else if (key == "adFillRate" || key == "adFailureRate") {
    lo = 0.0f;
    hi = 1.0f;
  } else if (key == "adVideoSeconds") {
    lo = 0.1f;
    hi = 600.0f;
  } else {
    return false;
  }
  return true;
}

}  // namespace

float Settings::Number(const std::string& value, float fallback) {
  char* end = nullptr;
  const float v = std::strtof(value.c_str(), &end);
  // The whole text must be a number: "1.5" gives 1.5, but "1.5s" stops at the 's' and gives the
  // fallback. Empty text needs its own test, because there the end pointer is at the terminator as
  // well. An overflow such as "1e50" becomes infinite and is turned down by isfinite.
  if (value.empty() || *end != '\0' || !std::isfinite(v)) return fallback;
  return v;
}

// Returns the reason for a refusal, or an empty string. Keys without a rule here pass,
// trafficActionWhenHit among them; Parse checks that one itself.
std::string Settings::CheckValue(std::string_view key, std::string_view value) {
  const std::string k(key);
  if (key == "demoDriver" || key == "adTestMode") {
    if (value != "0" && value != "1") return "'" + k + "' must be 0 or 1, not '" + std::string(value) + "'";
    return {};
  }
  // The part after "key" is the action's name, so "keyBrake" looks up "Brake". A name that is no
  // action falls through to the checks below.
  if (key.size() > 3 && key.substr(0, 3) == "key" && KeyBindings::ActionFromName(key.substr(3))) {
    // A scratch set, so that testing a value never disturbs the game's current keys. It is emptied
    // first, or a key held by another action could get in the way.
    KeyBindings check;
    const InputAction action = *KeyBindings::ActionFromName(key.substr(3));
    // Only the names and their count here; which action has a key is settled when they apply.
    for (int i = 0; i < kInputActionCount; ++i)
      for (int slot = 0; slot < KeyBindings::kSlots; ++slot)
        check.Bind(static_cast<InputAction>(i), slot, Key::None);
    if (std::string why = check.BindText(action, value); !why.empty()) return "'" + k + "': " + why;
    return {};
  }
  if (key == "touchControls") {
    if (value != "auto" && value != "always" && value != "never")
      return "'touchControls' must be auto, always or never, not '" + std::string(value) + "'";
    return {};
  }
  if (key == "adNetwork") {
    if (value != "auto" && value != "local" && value != "scripted")
      return "'adNetwork' must be auto, local or scripted, not '" + std::string(value) + "'";
    return {};
  }
  float lo = 0.0f, hi = 0.0f;
  if (!NumberRange(key, lo, hi)) return {};
  // NaN stands for text that is no number. It fails both comparisons, so the negated test below
  // refuses it together with values out of range; written as v < lo || v > hi, the test would let
  // it through.
  const float v = Number(std::string(value), std::nanf(""));
  if (!(v >= lo && v <= hi)) {
    // A stream prints the limits short, "0.1 to 600", where std::to_string would give "0.100000".
    std::ostringstream range;
    range << lo << " to " << hi;
    return "'" + k + "' must be a number from " + range.str() + ", not '" + std::string(value) + "'";
  }
  return {};
}

std::vector<std::string> Settings::ApplyKeyBindings(const Settings& settings) {
  // The order matters when two actions want one key: the earlier row gets it. The pointers lead
  // into `settings`, which outlives the loop.
  const std::pair<InputAction, const std::string*> wanted[] = {
      {InputAction::Throttle, &settings.keyThrottle},   {InputAction::Brake, &settings.keyBrake},
      {InputAction::Left, &settings.keyLeft},           {InputAction::Right, &settings.keyRight},
      {InputAction::Handbrake, &settings.keyHandbrake}, {InputAction::Camera, &settings.keyCamera},
      {InputAction::Reset, &settings.keyReset},         {InputAction::Siren, &settings.keySiren},
      {InputAction::Pause, &settings.keyPause},
  };
  KeyBindings& bindings = KeyBindings::Current();
  // From nothing, so that two actions can swap their keys.
  for (int i = 0; i < kInputActionCount; ++i)
    for (int slot = 0; slot < KeyBindings::kSlots; ++slot)
      bindings.Bind(static_cast<InputAction>(i), slot, Key::None);
  std::vector<std::string> refused;
  for (const auto& [action, text] : wanted) {
    std::string why = bindings.BindText(action, *text);
    if (why.empty()) continue;
    // Reported in the result for the caller and logged here, so the caller need not log it again.
    refused.push_back(std::string("Key binding of ") + KeyBindings::ActionName(action) + " refused: " + why);
    Log::Warning(refused.back());
    // The action keeps those of its own default keys that are still free.
    int slot = 0;
    // The slot moves on just when a key is bound: if the first default is taken and the second is
    // free, the second goes into slot 0. This happens before the later rows are bound, so a
    // default claimed here is no longer free for them.
    for (Key k : KeyBindings::Defaults(action))
      if (k != Key::None && !bindings.ActionOf(k)) bindings.Bind(action, slot++, k);
  }
  return refused;
}

const Settings& Settings::Current() {
  return CurrentSettings();
}

void Settings::Use(Settings settings) {
  CurrentSettings() = std::move(settings);
}

// Stores the text as given. A caller that wants the value checked runs CheckValue first.
bool Settings::Override(std::string_view key, std::string_view value) {
  std::string* field = Field(CurrentSettings(), key);
  if (!field) return false;
  *field = std::string(value);
  return true;
}

// Starts from the defaults, not from Current(). A refused line leaves its setting as it was, and
// when a key appears twice the later accepted line wins.
SettingsReadResult Settings::Parse(std::string_view text) {
  SettingsReadResult result;
  int lineNo = 0;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = Trim(text.substr(0, end));
    // Without a final newline the rest of the text was the last line, and the empty view ends the
    // loop.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    // Counted before blank lines and comments are skipped, so the numbers in the errors match the
    // file.
    ++lineNo;
    if (line.empty() || line.front() == '#') continue;
    // Splits at the first '=', so a value such as "details?id=7" keeps its own.
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      result.errors.push_back("line " + std::to_string(lineNo) + ": expected key = value");
      continue;
    }
    std::string_view key = Trim(line.substr(0, eq));
    std::string* field = Field(result.settings, key);
    if (!field) {
      result.errors.push_back("line " + std::to_string(lineNo) + ": unknown setting '" + std::string(key) +
                              "'");
      continue;
    }
    std::string_view value = Trim(line.substr(eq + 1));
    if (std::string why = CheckValue(key, value); !why.empty()) {
      result.errors.push_back("line " + std::to_string(lineNo) + ": " + why);
      continue;
    }
    if (key == "trafficActionWhenHit" && !ParseActionWhenHit(value)) {
      result.errors.push_back("line " + std::to_string(lineNo) +
                              ": 'trafficActionWhenHit' must be NothingIgnoreCollisions, StopBecomePhysical "
                              "or SmartAIDynamicallyRejoin, not '" +
                              std::string(value) + "'");
      continue;
    }
    *field = std::string(value);
  }
  return result;
}

// Exact names, case included; Parse relies on the empty result to refuse a line.
std::optional<ActionWhenHit> Settings::ParseActionWhenHit(std::string_view name) {
  if (name == "NothingIgnoreCollisions") return ActionWhenHit::NothingIgnoreCollisions;
  if (name == "StopBecomePhysical") return ActionWhenHit::StopBecomePhysical;
  if (name == "SmartAIDynamicallyRejoin") return ActionWhenHit::SmartAIDynamicallyRejoin;
  return std::nullopt;
}

SettingsReadResult Settings::Load(const std::filesystem::path& path) {
  // Binary, so the size test counts the bytes as they are on disk.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    SettingsReadResult result;
    result.errors.push_back("cannot read settings file " + path.string());
    Log::Error("Settings: " + result.errors.back());
    // The result carries plain defaults here, which may differ from the untouched Current().
    return result;
  }
  // One byte past the cap tells a file that is too large, however large it is.
  std::string text(kMaxFileBytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // A short file ends the read early and sets the stream's fail state; gcount still tells how many
  // bytes arrived, so the padding is cut off.
  text.resize(static_cast<size_t>(in.gcount()));
  if (text.size() > kMaxFileBytes) {
    SettingsReadResult result;
    result.errors.push_back(path.string() + " is larger than " + std::to_string(kMaxFileBytes) +
                            " bytes; it is ignored");
    Log::Error("Settings: " + result.errors.back());
    return result;
  }
  SettingsReadResult result = Parse(text);
  for (const std::string& e : result.errors) Log::Error("Settings: " + path.string() + " " + e);
  // Whatever was read applies; the faulty lines keep their defaults.
  Use(result.settings);
  // Returned even when there are errors: a caller that needs a faultless file asks ok().
  return result;
}

}  // namespace pc
