#include "app/Scenario.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <chrono>
#include <thread>

#include "app/GameSession.h"
#include "app/ScenarioDump.h"
#include "app/ScenarioActions.h"
#include "platform/core/Engine.h"
#include "platform/store/KeyValueStore.h"

namespace pc {

namespace {

using nlohmann::json;

// A broken script or a name that does not exist: ends the run with status 2.
struct ScenarioError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::string Describe(const json& step) {
  if (step.is_object() && step.contains("do") && step["do"].is_string()) return step["do"].get<std::string>();
  return "?";
}

double NumberField(const json& step, const char* name, double fallback) {
  if (!step.contains(name)) return fallback;
  if (!step[name].is_number()) throw ScenarioError(std::string("'") + name + "' must be a number");
  double v = step[name].get<double>();
  if (!std::isfinite(v)) throw ScenarioError(std::string("'") + name + "' must be finite");
  return v;
}

std::string TextField(const json& step, const char* name) {
  if (!step.contains(name) || !step[name].is_string())
    throw ScenarioError(std::string("'") + name + "' must be a text");
  return step[name].get<std::string>();
}

// "GameManager.Quit(\"Open\")" or "TrafficLaneManager.DespawnAllTraffic()".
void ParseCall(const std::string& text, std::string& target, std::string& operation, std::string& argument) {
  size_t dot = text.find('.');
  size_t open = text.find('(', dot == std::string::npos ? 0 : dot);
  if (dot == std::string::npos || open == std::string::npos || text.back() != ')')
    throw ScenarioError("call '" + text + "' is not of the form Type.Operation(argument)");
  target = text.substr(0, dot);
  operation = text.substr(dot + 1, open - dot - 1);
  argument = text.substr(open + 1, text.size() - open - 2);
  if (argument.size() >= 2 && argument.front() == '"' && argument.back() == '"')
    argument = argument.substr(1, argument.size() - 2);
}

bool PathEndsWith(const json& e, const std::string& part) {
  if (!e.contains("path") || !e["path"].is_string() || part.find('/') == std::string::npos) return false;
  std::string path = e["path"].get<std::string>();
  return path == part || (path.size() > part.size() && path.compare(path.size() - part.size(), part.size(), part) == 0 &&
                          path[path.size() - part.size() - 1] == '/');
}

// "ui.CashText.text": object keys by name; inside a list, the element whose
// "name" is the segment, or whose "path" ends in it ("ui.Fuel_Panel/Refuel"),
// or a plain index.
const json* Lookup(const json& root, const std::string& path) {
  const json* at = &root;
  size_t start = 0;
  while (start <= path.size()) {
    size_t dot = path.find('.', start);
    std::string part = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (at->is_object()) {
      if (!at->contains(part)) return nullptr;
      at = &(*at)[part];
    } else if (at->is_array()) {
      const json* found = nullptr;
      for (const json& e : *at)
        if (e.is_object() && ((e.contains("name") && e["name"] == part) || PathEndsWith(e, part))) {
          found = &e;
          break;
        }
      if (!found && !part.empty() && part.find_first_not_of("0123456789") == std::string::npos) {
        size_t index = std::stoul(part);
        if (index < at->size()) found = &(*at)[index];
      }
      if (!found) return nullptr;
      at = found;
    } else {
      return nullptr;
    }
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return at;
}

// A failed expectation: the game did something other than the scenario expects.
struct ExpectationFailed : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Runner {
 public:
  Runner(const AppOptions& defaults, std::ostream& out) : mOptions(defaults), mOut(out) {}

  ~Runner() {
    mSession.reset();
    KeyValueStore::Default().Close();
    if (!mTempFolder.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(mTempFolder, ec);
    }
  }

  void Run(const json& script) {
    const json& steps = script.is_object() && script.contains("steps") ? script["steps"] : script;
    if (!steps.is_array()) throw ScenarioError("the scenario must be a list of steps or an object with \"steps\"");
    for (size_t i = 0; i < steps.size(); ++i) {
      try {
        RunStep(steps[i]);
      } catch (const ScenarioError& e) {
        throw ScenarioError("step " + std::to_string(i + 1) + " (" + Describe(steps[i]) + "): " + e.what());
      } catch (const ExpectationFailed& e) {
        throw ExpectationFailed("step " + std::to_string(i + 1) + " (" + Describe(steps[i]) + "): " + e.what());
      } catch (const json::exception& e) {
        throw ScenarioError("step " + std::to_string(i + 1) + " (" + Describe(steps[i]) + "): " + e.what());
      }
    }
  }

 private:
  Runtime& RequireStarted() {
    if (!mSession || !mSession->runtime()) throw ScenarioError("the game has not started: add a \"start\" step first");
    return *mSession->runtime();
  }

  void Advance(double seconds, long long frames) {
    Runtime& rt = RequireStarted();
    float dt = mOptions.fixedFrameTime > 0 ? mOptions.fixedFrameTime : 0.02f;
    if (seconds > 0) frames = static_cast<long long>(std::llround(seconds / dt));
    for (long long f = 0; f < frames && !rt.quitRequested(); ++f) {
      mActions.BeforeFrame();
      rt.Step(dt);
    }
  }

  void Start(const json& step) {
    if (mSession) throw ScenarioError("the game has already started");
    if (step.contains("scene")) mOptions.scene = TextField(step, "scene");
    if (step.contains("seed")) mOptions.seed = static_cast<uint32_t>(NumberField(step, "seed", 0));
    if (step.contains("dt")) {
      double dt = NumberField(step, "dt", 0.02);
      if (dt <= 0 || dt > 1) throw ScenarioError("'dt' must be in (0, 1]");
      mOptions.fixedFrameTime = static_cast<float>(dt);
    }
    if (step.contains("dataDir")) {
      mOptions.dataDir = TextField(step, "dataDir");
    } else {
      // A scenario without a data folder of its own never touches the player's progress.
      std::string pattern = (std::filesystem::temp_directory_path() / "patrol-city-scenario-XXXXXX").string();
      if (!mkdtemp(pattern.data())) throw ScenarioError("could not make a temporary data folder");
      mTempFolder = pattern;
      mOptions.dataDir = pattern;
    }
    std::map<std::string, std::string> settings;
    if (step.contains("settings")) {
      if (!step["settings"].is_object()) throw ScenarioError("'settings' must be an object");
      for (const auto& [key, value] : step["settings"].items())
        settings[key] = value.is_string() ? value.get<std::string>() : value.dump();
    }
    mSession = std::make_unique<GameSession>();
    if (auto r = mSession->OpenData(mOptions); !r.ok) throw ScenarioError(r.error);
    for (auto& write : mPendingStore) write();
    mPendingStore.clear();
    mCapture = std::make_unique<LogCapture>();
    if (auto r = mSession->Start(mOptions, settings); !r.ok) throw ScenarioError(r.error);
  }

  void Store(const json& step) {
    auto apply = [step] {
      KeyValueStore& store = KeyValueStore::Default();
      if (step.contains("set")) {
        for (const auto& [key, value] : step["set"].items()) {
          if (value.is_number_integer()) {
            store.SetInt(key, value.get<int32_t>());
          } else if (value.is_number()) {
            store.SetFloat(key, value.get<float>());
          } else if (value.is_string()) {
            store.SetString(key, value.get<std::string>());
          } else {
            throw ScenarioError("store value of '" + key + "' must be a number or a text");
          }
        }
      }
      if (step.contains("setFloat"))
        for (const auto& [key, value] : step["setFloat"].items()) store.SetFloat(key, value.get<float>());
      if (step.contains("delete"))
        for (const auto& key : step["delete"]) store.DeleteKey(key.get<std::string>());
    };
    // Before the start the store is not open yet: the writes wait for it.
    if (mSession) {
      apply();
    } else {
      mPendingStore.push_back(apply);
    }
  }

  void Call(const json& step) {
    RequireStarted();
    std::string target, operation, argument;
    if (step.contains("call")) {
      ParseCall(TextField(step, "call"), target, operation, argument);
    } else {
      target = TextField(step, "target");
      operation = TextField(step, "operation");
      if (step.contains("argument"))
        argument = step["argument"].is_string() ? step["argument"].get<std::string>() : step["argument"].dump();
    }
    Operations::Result r = Operations::Invoke(target, operation, argument);
    if (!r.ok) throw ScenarioError(r.error);
  }

  void Dump() {
    RequireStarted();
    json out = BuildDump(*mSession->runtime());
    json lines = json::array();
    if (mCapture)
      for (const LogLine& line : mCapture->TakeNew())
        lines.push_back({{"level", Log::LevelName(line.level)}, {"text", line.text}});
    out["log"] = lines;
    mOut << out.dump() << "\n";
    mOut.flush();
  }

  void Expect(const json& step) {
    Runtime& rt = RequireStarted();
    if (step.contains("logContains")) {
      // Any line the game logged since the start.
      std::string needle = TextField(step, "logContains");
      bool want = step.value("present", true);
      if (mCapture->Contains(needle) != want)
        throw ExpectationFailed(std::string("expected the log ") + (want ? "to contain" : "not to contain") +
                                " \"" + needle + "\"");
      return;
    }
    std::string path = TextField(step, "path");
    json state = BuildDump(rt);
    const json* value = Lookup(state, path);
    auto fail = [&](const std::string& why) {
      throw ExpectationFailed("expected " + path + " " + why + ", found " + (value ? value->dump() : "nothing"));
    };
    if (step.contains("exists")) {
      bool want = step["exists"].get<bool>();
      if ((value != nullptr) != want) fail(want ? "to exist" : "not to exist");
      return;
    }
    if (!value) fail("to exist");
    if (step.contains("count")) {
      size_t want = step["count"].get<size_t>();
      if (!(value->is_array() || value->is_object()) || value->size() != want)
        fail("to hold " + std::to_string(want) + " entries");
    }
    if (step.contains("equals") && *value != step["equals"]) fail("to equal " + step["equals"].dump());
    if (step.contains("near")) {
      double tol = NumberField(step, "tolerance", 1e-3);
      if (!value->is_number() || std::fabs(value->get<double>() - step["near"].get<double>()) > tol)
        fail("to be within " + std::to_string(tol) + " of " + step["near"].dump());
    }
    if (step.contains("atLeast") && (!value->is_number() || value->get<double>() < step["atLeast"].get<double>()))
      fail("to be at least " + step["atLeast"].dump());
    if (step.contains("atMost") && (!value->is_number() || value->get<double>() > step["atMost"].get<double>()))
      fail("to be at most " + step["atMost"].dump());
    if (step.contains("contains")) {
      std::string needle = step["contains"].get<std::string>();
      if (!value->is_string() || value->get<std::string>().find(needle) == std::string::npos)
        fail("to contain \"" + needle + "\"");
    }
  }

  // Runs frames until a dump path holds a value, in real time: downloads and file
  // loads finish on their own clock, not after a number of fixed-step frames.
  void Wait(const json& step) {
    Runtime& rt = RequireStarted();
    std::string path = TextField(step, "until");
    if (!step.contains("equals")) throw ScenarioError("'equals' is required");
    double timeout = NumberField(step, "timeout", 10.0);
    if (timeout <= 0 || timeout > 600) throw ScenarioError("'timeout' must be in (0, 600] seconds");
    float dt = mOptions.fixedFrameTime > 0 ? mOptions.fixedFrameTime : 0.02f;
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::duration<double>(timeout);
    for (;;) {
      json state = BuildDump(rt);
      const json* value = Lookup(state, path);
      if (value && *value == step["equals"]) return;
      if (Clock::now() >= deadline || rt.quitRequested())
        throw ExpectationFailed("waited " + std::to_string(timeout) + " s for " + path + " to equal " +
                                step["equals"].dump() + ", found " + (value ? value->dump() : "nothing"));
      mActions.BeforeFrame();
      rt.Step(dt);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  void RunStep(const json& step) {
    if (!step.is_object() || !step.contains("do") || !step["do"].is_string())
      throw ScenarioError("each step is an object with a \"do\" text");
    std::string what = step["do"].get<std::string>();
    if (what == "start") return Start(step);
    if (what == "store") return Store(step);
    if (what == "advance") {
      double seconds = NumberField(step, "seconds", 0);
      double frames = NumberField(step, "frames", 0);
      if (seconds < 0 || frames < 0) throw ScenarioError("'frames' and 'seconds' cannot be negative");
      return Advance(seconds, static_cast<long long>(frames));
    }
    if (what == "call") return Call(step);
    if (what == "dump") return Dump();
    if (what == "expect") return Expect(step);
    if (what == "wait") return Wait(step);
    RequireStarted();
    ScenarioActions::Outcome o = mActions.Run(what, step);
    if (o.handled) {
      if (!o.error.empty()) throw ScenarioError(o.error);
      return;
    }
    throw ScenarioError("unknown step '" + what + "'");
  }

  AppOptions mOptions;
  std::ostream& mOut;
  std::unique_ptr<GameSession> mSession;
  std::unique_ptr<LogCapture> mCapture;
  std::vector<std::function<void()>> mPendingStore;
  std::filesystem::path mTempFolder;
  ScenarioActions mActions;
};

}  // namespace

int RunScenario(const std::string& path, const AppOptions& defaults, std::ostream& out, std::ostream& err) {
  std::ifstream file(path);
  if (!file) {
    err << "scenario " << path << ": cannot be read\n";
    return 2;
  }
  std::stringstream text;
  text << file.rdbuf();
  json script = json::parse(text.str(), nullptr, false);
  if (script.is_discarded()) {
    err << "scenario " << path << ": not valid JSON\n";
    return 2;
  }
  try {
    Runner runner(defaults, out);
    runner.Run(script);
  } catch (const ExpectationFailed& e) {
    err << "scenario " << path << ": " << e.what() << "\n";
    return 1;
  } catch (const ScenarioError& e) {
    err << "scenario " << path << ": " << e.what() << "\n";
    return 2;
  }
  return 0;
}

}  // namespace pc
