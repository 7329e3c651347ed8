/*
 * Connects the game to the engine: registers the scenes, systems and advert network, and turns
 * texts from scenarios and settings into typed calls and field writes. CheckOperationArguments
 * tests a call's arguments against the Signatures table and joins them with commas; the traffic
 * lambdas then split that one text and parse it again with the same ReadId, so table and lambdas
 * must agree. Setting keys fall into two groups: ApplySettings skips those that IsSceneSetting
 * knows, and ApplySceneSettings writes those to the traffic manager, which therefore has to exist
 * by then.
 */
#include "app/SceneRegistry.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>

#include "ads/AdManager.h"
#include "content/AdSettings.h"
#include "content/AdTestScene.h"
#include "content/GamePlayScene.h"
#include "content/GarageScene.h"
#include "content/Settings.h"
#include "platform/ads/AdNetwork.h"
#include "platform/core/Engine.h"
#include "platform/input/ScriptedInput.h"
#include "platform/render/Graphics.h"
#include "platform/systems/EngineSystems.h"
#include "traffic/TrafficLaneManager.h"

namespace pc {

namespace {

// A whole number that fits the id parameter, or nothing. The text is read exactly:
// no sign but '-', no spaces, no digits past what the id can hold.
std::optional<int32_t> ReadId(const std::string& argument) {
  int32_t v = 0;
  const char* first = argument.data();
  const char* last = first + argument.size();
  // from_chars stops at the first character it cannot use, so "12x" reads as 12 with `end` short
  // of `last`; comparing the two is what refuses it. 2147483648 is refused through `ec` as out of
  // range.
  auto [end, ec] = std::from_chars(first, last, v);
  if (argument.empty() || ec != std::errc() || end != last) return std::nullopt;
  return v;
}

// A finite number within the float range, read exactly.
std::optional<float> ReadFloat(const std::string& argument) {
  double v = 0;
  const char* first = argument.data();
  const char* last = first + argument.size();
  auto [end, ec] = std::from_chars(first, last, v);
  if (argument.empty() || ec != std::errc() || end != last || !std::isfinite(v) ||
      std::fabs(v) > std::numeric_limits<float>::max())
    return std::nullopt;
  // The range test has to come before this cast, because converting a double beyond the float
  // range is undefined. A value too small for a float, such as 1e-50, passes and becomes 0.
  return static_cast<float>(v);
}

// Selects the reader an argument must pass in CheckOperationArguments; a Text argument is taken
// without a check.
enum class ParameterKind { WholeNumber, Number, Text };

struct Parameter {
  const char* name;
  ParameterKind kind;
  // Taken when the call leaves the parameter out; null for a parameter that must be given.
  const char* fallback = nullptr;
};

// Arguments are matched by position and the required ones are only counted, so parameters with a
// fallback have to stand after those without one.
struct OperationSignature {
  const char* typeName;
  const char* operation;
  std::vector<Parameter> parameters;
};

// The parameters of the public operations scenarios call. Several arguments reach
// the registered operation as one text, joined by commas.
const std::vector<OperationSignature>& Signatures() {
  using K = ParameterKind;
  // Built on the first call and kept until the program ends, so the pointer
  // CheckOperationArguments takes into the table stays valid.
  static const std::vector<OperationSignature> table = {
      {"TrafficLaneManager", "DespawnAllTraffic", {}},
      {"TrafficLaneManager", "ResetAllClosedRoads", {}},
      {"TrafficLaneManager", "CloseRoad", {{"road", K::WholeNumber}}},
      {"TrafficLaneManager", "CloseIntersection", {{"intersection", K::WholeNumber}}},
      {"TrafficLaneManager", "SetActiveMap", {{"map", K::WholeNumber}}},
      {"TrafficLaneManager",
       "SpawnRandomTrafficVehicle",
       {{"road", K::WholeNumber, "-1"}, {"lane", K::WholeNumber, "-1"}}},
      {"GameManager", "Quit", {{"choice", K::Text}}},
      {"GameManager", "ChangeControl", {{"preset", K::Text}}},
  };
  return table;
}

std::string WholeNumberRange() {
  return "a whole number from " + std::to_string(std::numeric_limits<int32_t>::min()) + " to " +
         std::to_string(std::numeric_limits<int32_t>::max());
}

// Calls `apply` with the id, or logs why there is none and calls nothing.
template <class F>
void WithId(const std::string& argument, const char* operation, F apply) {
  // The registered operation receives plain text, so the id is parsed here even when
  // CheckOperationArguments has already accepted it.
  std::optional<int32_t> id = ReadId(argument);
  if (!id) {
    Log::Error(std::string(operation) + ": '" + argument + "' is not a whole number from " +
               std::to_string(std::numeric_limits<int32_t>::min()) + " to " +
               std::to_string(std::numeric_limits<int32_t>::max()));
    return;
  }
  apply(*id);
}

// The traffic manager's public operations by name, for scenarios.
void RegisterTrafficOperations() {
  using TM = TrafficLaneManager;
  // Type and operation names must match the Signatures table letter for letter. A name missing
  // there counts as an operation without a known parameter list, and its arguments are passed on
  // unchecked.
  Operations::Register<TM>("TrafficLaneManager", "DespawnAllTraffic",
                           [](TM& tm, const std::string&) { tm.DespawnAllTraffic(); });
  Operations::Register<TM>("TrafficLaneManager", "ResetAllClosedRoads",
                           [](TM& tm, const std::string&) { tm.ResetAllClosedRoads(); });
  Operations::Register<TM>("TrafficLaneManager", "CloseRoad", [](TM& tm, const std::string& a) {
    WithId(a, "CloseRoad", [&tm](int32_t id) { tm.CloseRoad(id); });
  });
  Operations::Register<TM>("TrafficLaneManager", "CloseIntersection", [](TM& tm, const std::string& a) {
    WithId(a, "CloseIntersection", [&tm](int32_t id) { tm.CloseIntersection(id); });
  });
  Operations::Register<TM>("TrafficLaneManager", "SetActiveMap", [](TM& tm, const std::string& a) {
    WithId(a, "SetActiveMap", [&tm](int32_t id) { tm.SetActiveMap(id); });
  });
  // "road,lane"; either may be left out (-1: drawn at random).
  Operations::Register<TM>(
      "TrafficLaneManager", "SpawnRandomTrafficVehicle", [](TM& tm, const std::string& a) {
        // Without a comma `find` gives npos and `substr` takes the whole text as the road. "12,0"
        // gives road 12 and lane 0, "12" gives road 12 and lane -1, ",3" gives road -1 and lane 3,
        // and an empty text gives -1 for both. In "1,2,3" the lane text is "2,3", which ReadId
        // refuses.
        size_t comma = a.find(',');
        std::string road = a.substr(0, comma);
        std::string lane = comma == std::string::npos ? std::string() : a.substr(comma + 1);
        std::optional<int32_t> roadId = road.empty() ? std::optional<int32_t>(-1) : ReadId(road);
        std::optional<int32_t> laneId = lane.empty() ? std::optional<int32_t>(-1) : ReadId(lane);
        // Both parts are parsed before anything happens, so one bad part spawns nothing.
        if (!roadId || !laneId) {
          Log::Error("SpawnRandomTrafficVehicle: '" + a + "' is not a road and a lane, each " +
                     WholeNumberRange());
          return;
        }
        tm.SpawnRandomTrafficVehicle(*roadId, *laneId);
      });
}

}  // namespace

// Stops at the first argument that does not fit. `packed` may by then hold the arguments before
// it, so a caller has to look at `error` before using `packed`.
OperationArguments CheckOperationArguments(std::string_view typeName, std::string_view operation,
                                           const std::vector<std::string>& arguments) {
  OperationArguments out;
  const OperationSignature* signature = nullptr;
  for (const OperationSignature& s : Signatures())
    if (typeName == s.typeName && operation == s.operation) signature = &s;
  if (!signature) {
    // Not one of ours: the arguments go as they came, as one text.
    for (size_t i = 0; i < arguments.size(); ++i) out.packed += (i ? "," : "") + arguments[i];
    return out;
  }
  const std::vector<Parameter>& parameters = signature->parameters;
  // A fallback only makes its parameter optional here; its text is not added to `packed`. The
  // spawn lambda supplies the same -1 for a missing road or lane, so a new default has to be
  // changed in both places.
  size_t required = 0;
  for (const Parameter& p : parameters)
    if (!p.fallback) ++required;
  // Three arguments for the spawn operation give "SpawnRandomTrafficVehicle takes 0 to 2 arguments
  // (road, lane), not 3"; none for CloseRoad gives "CloseRoad takes 1 argument (road), not 0".
  if (arguments.size() < required || arguments.size() > parameters.size()) {
    std::string names;
    for (size_t i = 0; i < parameters.size(); ++i) names += (i ? ", " : "") + std::string(parameters[i].name);
    std::string count = required == parameters.size()
                            ? std::to_string(required)
                            : std::to_string(required) + " to " + std::to_string(parameters.size());
    out.error = std::string(operation) + " takes " + count +
                (parameters.size() == 1 ? " argument" : " arguments") +
                (names.empty() ? "" : " (" + names + ")") + ", not " + std::to_string(arguments.size());
    return out;
  }
  for (size_t i = 0; i < arguments.size(); ++i) {
    const Parameter& p = parameters[i];
    const std::string& a = arguments[i];
    // One parameter keeps the old wording: "CloseRoad takes a whole number ...".
    std::string which = parameters.size() == 1 ? std::string(operation) + " takes "
                                               : std::string(operation) + "'s " + p.name + " must be ";
    // An empty text is no whole number, so an argument that is present but empty is an error here,
    // although the spawn lambda would read an empty part as -1. To get the default, a call has to
    // leave the argument out.
    if (p.kind == ParameterKind::WholeNumber && !ReadId(a)) {
      out.error = which + WholeNumberRange() + ", not '" + a + "'";
      return out;
    }
    if (p.kind == ParameterKind::Number && !ReadFloat(a)) {
      out.error = which + "a finite number within the float range, not '" + a + "'";
      return out;
    }
    // The arguments 12 and 0 become "12,0". Operations in the table that take a text have just
    // that one parameter, so a comma inside the text cannot be mistaken for a separator.
    out.packed += (i ? "," : "") + a;
  }
  return out;
}

void RegisterScenes(SceneManager& scenes) {
  GarageScene::Register(scenes);
  GamePlayScene::Register(scenes);
  AdTestScene::Register(scenes);
  RegisterTrafficOperations();
  AdManager::RegisterOperations();
  // An empty scene for smoke runs of the engine alone.
  scenes.Register("Empty", [](Scene& scene) { scene.CreateObject("Root"); });
}

// The game opens in the main menu and garage; `--scene GamePlay` starts in the city.
std::string FirstSceneName() {
  return GarageScene::kName;
}

void AddSystems(Runtime& runtime, const AppOptions& options) {
  AddEngineSystems(runtime);
  // Headless runs read scripted input (scenarios, the self-driving demo); the
  // window backend replaces it.
  if (options.headless) ScriptedInput::Install();
  InstallAdNetwork(options);
}

void InstallAdNetwork(const AppOptions& options) {
  // Headless runs (scenarios, the demo) repeat exactly: their adverts answer only
  // what a script raises.
  AdNetwork::SetCurrent(MakeAdNetwork(!options.headless));
}

namespace {

// A named enumeration value, or its number.
template <class E>
std::optional<E> ParseEnum(const std::string& value, std::initializer_list<std::pair<const char*, E>> names) {
  // Names are tried before numbers, and a number must equal the decimal text of a listed value.
  // "7" or "01" therefore gives nothing unless listed, and no value outside the list can reach the
  // field.
  for (const auto& [name, e] : names)
    if (value == name) return e;
  for (const auto& [name, e] : names)
    if (value == std::to_string(static_cast<int>(e))) return e;
  return std::nullopt;
}

// Only these four spellings count; "True" or "yes" gives nothing, and the setting keeps its value.
std::optional<bool> ParseBool(const std::string& value) {
  if (value == "1" || value == "true") return true;
  if (value == "0" || value == "false") return false;
  return std::nullopt;
}

std::optional<float> ParseFloat(const std::string& value) {
  // strtof reports failure through `end`: it stays at the start when there is no number, as for an
  // empty text, and stops at the "m" of "1.5m". A number too large comes back as infinity, which
  // the isfinite test refuses. Unlike ReadFloat, this reader accepts leading spaces.
  char* end = nullptr;
  float f = std::strtof(value.c_str(), &end);
  if (end == value.c_str() || *end != '\0' || !std::isfinite(f)) return std::nullopt;
  return f;
}

using SceneSetting = std::function<bool(TrafficLaneManager&, const std::string&)>;

// Builds a setter from a member pointer and a parser that returns an optional. When the text does
// not parse, the field keeps its value and the setter returns false, which ApplySceneSettings
// turns into a warning.
template <class T, class Parse>
SceneSetting Field(T TrafficLaneManager::*field, Parse parse) {
  return [field, parse](TrafficLaneManager& tm, const std::string& value) {
    auto parsed = parse(value);
    if (!parsed) return false;
    tm.*field = *parsed;
    return true;
  };
}

const std::map<std::string, SceneSetting>& SceneSettings() {
  static const std::map<std::string, SceneSetting> table = [] {
    // The three parsers are local to this initializer, but Field copies them into the setters, so
    // they outlast it.
    auto hit = [](const std::string& v) {
      return ParseEnum<ActionWhenHit>(
          v, {{"NothingIgnoreCollisions", ActionWhenHit::NothingIgnoreCollisions},
              {"StopBecomePhysical", ActionWhenHit::StopBecomePhysical},
              {"SmartAIDynamicallyRejoin", ActionWhenHit::SmartAIDynamicallyRejoin}});
    };
    auto far = [](const std::string& v) {
      return ParseEnum<ActionWhenFar>(v, {{"MoveInactiveUnderground", ActionWhenFar::MoveInactiveUnderground},
                                          {"DisableSceneObject", ActionWhenFar::DisableSceneObject}});
    };
    auto mode = [](const std::string& v) {
      return ParseEnum<UpdateModes>(
          v, {{"PerFrame", UpdateModes::PerFrame}, {"PerPhysicsStep", UpdateModes::PerPhysicsStep}});
    };
    std::map<std::string, SceneSetting> t;
    // A key added to this table moves from ApplySettings to ApplySceneSettings without further
    // changes, since both decide by looking here.
    t["TrafficActionWhenHit"] = Field(&TrafficLaneManager::TrafficActionWhenHit, hit);
    t["TrafficActionWhenFar"] = Field(&TrafficLaneManager::TrafficActionWhenFar, far);
    t["UpdateMovementOn"] = Field(&TrafficLaneManager::UpdateMovementOn, mode);
    t["UpdateCalculationsOn"] = Field(&TrafficLaneManager::UpdateCalculationsOn, mode);
    t["DistanceBetweenVehicles"] = Field(&TrafficLaneManager::DistanceBetweenVehicles, ParseFloat);
    t["StopForOffRoadCars"] = Field(&TrafficLaneManager::StopForOffRoadCars, ParseBool);
    t["ShortRoadOptimization"] = Field(&TrafficLaneManager::ShortRoadOptimization, ParseBool);
    t["OnlyRaycastWhenActivated"] = Field(&TrafficLaneManager::OnlyRaycastWhenActivated, ParseBool);
    t["NeverRaycast"] = Field(&TrafficLaneManager::NeverRaycast, ParseBool);
    return t;
  }();
  return table;
}

}  // namespace

// Looks at the key alone; whether the value parses shows only when the setting is applied.
bool IsSceneSetting(const std::string& key) {
  return SceneSettings().count(key) > 0;
}

void ApplySceneSettings(const std::map<std::string, std::string>& settings) {
  for (const auto& [key, value] : settings) {
    auto it = SceneSettings().find(key);
    // Other keys are passed over in silence because ApplySettings deals with them, so the same map
    // can be given to both functions.
    if (it == SceneSettings().end()) continue;
    // Looked up only after a key has matched, so a scene without a traffic manager causes no
    // warning unless a setting needs one.
    TrafficLaneManager* tm = TrafficLaneManager::Instance.get();
    if (!tm) {
      Log::Warning("Setting '" + key + "' needs a traffic manager; this scene has none");
      continue;
    }
    if (!it->second(*tm, value)) Log::Warning("Setting '" + key + "' cannot be '" + value + "'; ignored");
  }
}

void ApplySettings(const std::map<std::string, std::string>& settings) {
  for (const auto& [key, value] : settings) {
    // Without this skip a traffic key would go on to Settings::Override, which knows nothing of
    // the table above.
    if (IsSceneSetting(key)) continue;
    if (key == "GraphicsTier") {
      // The device's tier: the traffic's level of detail reads it.
      if (auto tier = Graphics::ParseTier(value)) {
        Graphics::SetActiveTier(*tier);
      } else {
        Log::Warning("GraphicsTier '" + value + "' is not low, medium or high; ignored");
      }
      continue;
    }
    if (!Settings::Override(key, value)) Log::Warning("Unknown setting '" + key + "' ignored");
  }
}

}  // namespace pc
