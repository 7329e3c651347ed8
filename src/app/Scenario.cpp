#include "app/Scenario.h"

#include <charconv>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <limits>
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

#include <signal.h>
#include <unistd.h>

#include "app/GameSession.h"
#include "app/ScenarioDump.h"
#include "app/ScenarioActions.h"
#include "app/ScenarioScreenshot.h"
#include "app/ScenarioScript.h"
#include "app/SceneRegistry.h"
#include "platform/core/Engine.h"
#include "platform/store/KeyValueStore.h"

namespace pc {

namespace {

using nlohmann::json;

using scenario::Describe;
using scenario::Text;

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
      size_t index = 0;
      auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), index);
      // Digits only; an index too large for a number simply names no element.
      if (!found && !part.empty() && ec == std::errc() && end == part.data() + part.size() && index < at->size())
        found = &(*at)[index];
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
  // The log is captured from here on: lines written while the data folder and its
  // store open can be expected like any other.
  Runner(const AppOptions& defaults, std::ostream& out)
      : mOptions(defaults), mOut(out), mCapture(std::make_unique<LogCapture>()) {
    RemoveStaleScenarioDataFolders(std::filesystem::temp_directory_path());
  }

  ~Runner() {
    mScreenshots.reset();
    mSession.reset();
    KeyValueStore::Default().Close();
    if (!mTempFolder.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(mTempFolder, ec);
    }
  }

  void Run(const std::vector<json>& steps) {
    for (size_t i = 0; i < steps.size(); ++i) {
      try {
        RunStep(steps[i]);
      } catch (const ExpectationFailed& e) {
        throw ExpectationFailed("step " + std::to_string(i + 1) + " (" + Describe(steps[i]) + "): " + e.what());
      } catch (const std::exception& e) {
        // A broken step, or anything the game threw while running it.
        throw ScenarioError("step " + std::to_string(i + 1) + " (" + Describe(steps[i]) + "): " + e.what());
      }
    }
    if (!mOptions.screenshot.empty())
      throw ScenarioError("screenshot " + mOptions.screenshot + " was not written: the scenario ended at frame " +
                          std::to_string(Time::frameCount()) + ", before frame " +
                          std::to_string(mOptions.screenshotFrame) + " (--screenshot-frame)");
  }

 private:
  Runtime& RequireStarted() {
    if (!mSession || !mSession->runtime()) throw ScenarioError("the game has not started: add a \"start\" step first");
    return *mSession->runtime();
  }

  void Advance(double seconds, long long frames) {
    Runtime& rt = RequireStarted();
    float dt = mOptions.fixedFrameTime > 0 ? mOptions.fixedFrameTime : 0.02f;
    if (seconds > 0) {
      double wanted = std::round(seconds / dt);
      if (wanted > static_cast<double>(kScenarioMaxFrames))
        throw ScenarioError("'seconds' of " + std::to_string(seconds) + " at a frame time of " + std::to_string(dt) +
                            " s are more than " + std::to_string(kScenarioMaxFrames) + " frames");
      frames = static_cast<long long>(wanted);
    }
    for (long long f = 0; f < frames && !rt.quitRequested(); ++f) {
      mActions.BeforeFrame();
      rt.Step(dt);
      // `--screenshot` with a scenario: the frame it names, once, and the run goes on.
      if (!mOptions.screenshot.empty() && Time::frameCount() >= mOptions.screenshotFrame) {
        std::string path = std::move(mOptions.screenshot);
        mOptions.screenshot.clear();
        Screenshot(path);
      }
    }
  }

  void Screenshot(const std::string& path) {
    RequireStarted();
    if (!mScreenshots) mScreenshots = std::make_unique<ScenarioScreenshot>(mOptions.width, mOptions.height);
    if (std::string error = mScreenshots->Save(path); !error.empty()) throw ScenarioError(error);
  }

  void Start(const json& step) {
    if (mSession) throw ScenarioError("the game has already started");
    if (step.contains("scene")) mOptions.scene = Text(step, "scene");
    if (step.contains("seed"))
      mOptions.seed = static_cast<uint32_t>(
          scenario::WholeNumber(step, "seed", 0, 0, std::numeric_limits<uint32_t>::max()));
    if (step.contains("dt"))
      mOptions.fixedFrameTime = static_cast<float>(scenario::Number(step, "dt", 0.02, kScenarioMinFrameTime, 1.0));
    if (step.contains("dataDir")) {
      mOptions.dataDir = Text(step, "dataDir");
    } else {
      // A scenario without a data folder of its own never touches the player's progress.
      std::string error;
      mTempFolder = MakeScenarioDataFolder(std::filesystem::temp_directory_path(), &error);
      if (mTempFolder.empty()) throw ScenarioError(error);
      mOptions.dataDir = mTempFolder.string();
    }
    std::map<std::string, std::string> settings;
    if (step.contains("settings")) {
      if (!step["settings"].is_object()) throw ScenarioError("'settings' must be an object");
      for (const auto& item : step["settings"].items())
        settings[item.key()] = item.value().is_string() ? item.value().get<std::string>() : item.value().dump();
    }
    mSession = std::make_unique<GameSession>();
    if (auto r = mSession->OpenData(mOptions); !r.ok) throw ScenarioError(r.error);
    for (auto& write : mPendingStore) write();
    mPendingStore.clear();
    if (auto r = mSession->Start(mOptions, settings); !r.ok) throw ScenarioError(r.error);
  }

  void Store(const json& step) {
    // The values were checked with the script: ints fit 32 bits, floats the float range.
    auto apply = [step] {
      KeyValueStore& store = KeyValueStore::Default();
      if (step.contains("set")) {
        for (const auto& item : step["set"].items()) {
          const json& value = item.value();
          if (value.is_number_integer()) {
            store.SetInt(item.key(), static_cast<int32_t>(value.get<int64_t>()));
          } else if (value.is_number()) {
            store.SetFloat(item.key(), static_cast<float>(value.get<double>()));
          } else if (value.is_string()) {
            store.SetString(item.key(), value.get<std::string>());
          }
        }
      }
      if (step.contains("setFloat"))
        for (const auto& item : step["setFloat"].items())
          store.SetFloat(item.key(), static_cast<float>(item.value().get<double>()));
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
    std::string target, operation;
    if (step.contains("call")) {
      scenario::CallText call = scenario::ParseCall(Text(step, "call"));
      target = call.target;
      operation = call.operation;
    } else {
      target = Text(step, "target");
      operation = Text(step, "operation");
    }
    OperationArguments arguments = CheckOperationArguments(target, operation, scenario::CallArguments(step));
    if (!arguments.error.empty()) throw ScenarioError(arguments.error);
    Operations::Result r = Operations::Invoke(target, operation, arguments.packed);
    if (!r.ok) throw ScenarioError(r.error);
  }

  void Dump() {
    RequireStarted();
    json out = BuildDump(*mSession->runtime());
    json lines = json::array();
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
      std::string needle = Text(step, "logContains");
      bool want = scenario::Flag(step, "present", true);
      if (mCapture->Contains(needle) != want)
        throw ExpectationFailed(std::string("expected the log ") + (want ? "to contain" : "not to contain") +
                                " \"" + needle + "\"");
      return;
    }
    std::string path = Text(step, "path");
    json state = BuildDump(rt);
    const json* value = Lookup(state, path);
    auto fail = [&](const std::string& why) {
      throw ExpectationFailed("expected " + path + " " + why + ", found " + (value ? value->dump() : "nothing"));
    };
    if (step.contains("exists")) {
      bool want = scenario::Flag(step, "exists", true);
      if ((value != nullptr) != want) fail(want ? "to exist" : "not to exist");
      return;
    }
    if (!value) fail("to exist");
    if (step.contains("count")) {
      auto want = static_cast<size_t>(scenario::WholeNumber(step, "count", 0, 0, std::numeric_limits<int32_t>::max()));
      if (!(value->is_array() || value->is_object()) || value->size() != want)
        fail("to hold " + std::to_string(want) + " entries");
    }
    if (step.contains("equals") && *value != step["equals"]) fail("to equal " + step["equals"].dump());
    if (step.contains("near")) {
      double tol = scenario::Number(step, "tolerance", 1e-3, 0, std::numeric_limits<double>::max());
      if (!value->is_number() || std::fabs(value->get<double>() - step["near"].get<double>()) > tol)
        fail("to be within " + std::to_string(tol) + " of " + step["near"].dump());
    }
    if (step.contains("atLeast") && (!value->is_number() || value->get<double>() < step["atLeast"].get<double>()))
      fail("to be at least " + step["atLeast"].dump());
    if (step.contains("atMost") && (!value->is_number() || value->get<double>() > step["atMost"].get<double>()))
      fail("to be at most " + step["atMost"].dump());
    if (step.contains("contains")) {
      std::string needle = Text(step, "contains");
      if (!value->is_string() || value->get<std::string>().find(needle) == std::string::npos)
        fail("to contain \"" + needle + "\"");
    }
  }

  // Runs frames until a dump path holds a value, in real time: downloads and file
  // loads finish on their own clock, not after a number of fixed-step frames.
  void Wait(const json& step) {
    Runtime& rt = RequireStarted();
    std::string path = Text(step, "until");
    if (!step.contains("equals")) throw ScenarioError("'equals' is required");
    double timeout = scenario::Number(step, "timeout", 10.0, 1e-3, 600.0);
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
      double seconds = scenario::Number(step, "seconds", 0, 0, kScenarioMaxSeconds);
      long long frames = scenario::WholeNumber(step, "frames", 0, 0, kScenarioMaxFrames);
      return Advance(seconds, frames);
    }
    if (what == "call") return Call(step);
    if (what == "dump") return Dump();
    if (what == "screenshot") return Screenshot(Text(step, "file"));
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
  std::unique_ptr<ScenarioScreenshot> mScreenshots;
  std::vector<std::function<void()>> mPendingStore;
  std::filesystem::path mTempFolder;
  ScenarioActions mActions;
};

}  // namespace

std::filesystem::path MakeScenarioDataFolder(const std::filesystem::path& parent, std::string* error) {
  std::string pattern = (parent / (std::string(kScenarioFolderPrefix) + std::to_string(getpid()) + "-XXXXXX")).string();
  if (!mkdtemp(pattern.data())) {
    if (error) *error = "could not make a temporary data folder in " + parent.string() + ": " + std::strerror(errno);
    return {};
  }
  return pattern;
}

int RemoveStaleScenarioDataFolders(const std::filesystem::path& parent) {
  namespace fs = std::filesystem;
  const std::string prefix = kScenarioFolderPrefix;
  int removed = 0;
  std::error_code ec;
  for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    const char* digits = name.c_str() + prefix.size();
    const char* last = name.c_str() + name.size();
    pid_t pid = 0;
    auto [after, parsed] = std::from_chars(digits, last, pid);
    if (parsed != std::errc() || after == digits || after == last || *after != '-' || pid <= 0) continue;
    std::error_code typeError;
    if (!it->is_directory(typeError) || it->is_symlink(typeError)) continue;
    // A process that still runs (even one of another user) keeps its folder.
    if (kill(pid, 0) == 0 || errno != ESRCH) continue;
    std::error_code removeError;
    if (fs::remove_all(it->path(), removeError) != static_cast<std::uintmax_t>(-1) && !removeError) ++removed;
  }
  if (removed > 0) Log::Info("Removed " + std::to_string(removed) + " data folders left by earlier scenario runs");
  return removed;
}

int RunScenario(const std::string& path, const AppOptions& defaults, std::ostream& out, std::ostream& err) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    err << "scenario " << path << ": cannot be read\n";
    return 2;
  }
  // One byte past the limit is enough to tell that the file is too large.
  std::string text(kScenarioMaxBytes + 1, '\0');
  file.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<size_t>(file.gcount()));
  ScenarioScript script = ParseScenario(text);
  if (!script.ok) {
    err << "scenario " << path << ": " << script.error << "\n";
    return 2;
  }
  int status = 0;
  std::string error;
  try {
    Runner runner(defaults, out);
    runner.Run(script.steps);
  } catch (const ExpectationFailed& e) {
    status = 1;
    error = e.what();
  } catch (const std::exception& e) {
    status = 2;
    error = e.what();
  } catch (...) {
    status = 2;
    error = "stopped by an unknown error";
  }
  // The game's own lines (and the count of any repeats) come before the verdict.
  Log::Flush();
  if (status != 0) err << "scenario " << path << ": " << scenario::OneLine(error) << "\n";
  return status;
}

}  // namespace pc
