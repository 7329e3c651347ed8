/*
 * Plays a scenario, a list of JSON steps, against the game and turns the outcome into a status: 0
 * when it ran through, 1 when an expectation failed, 2 when anything else went wrong. RunScenario
 * reads and parses the script, then a Runner takes the steps in order and RunStep picks the method
 * for each one. A "start" step opens the data folder and creates the runtime that the later steps
 * drive; "store" steps may come before it and are queued until the store is open. Checks read the
 * game through a freshly built dump, in which Lookup finds a value by its dotted path. The
 * Runner's destructor ends the game before it deletes a temporary data folder, and the process id
 * in that folder's name lets a later run remove it if this one dies first.
 */
#include "app/Scenario.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "app/DriveRecorder.h"
#include "app/GameSession.h"
#include "app/ScenarioActions.h"
#include "app/ScenarioDump.h"
#include "app/ScenarioScreenshot.h"
#include "app/ScenarioScript.h"
#include "app/SceneRegistry.h"
#include "platform/core/Engine.h"
#include "platform/input/InputSystem.h"
#include "platform/input/ScriptedInput.h"
#include "platform/store/KeyValueStore.h"
#include "platform/vehicle/OnScreenControls.h"

namespace pc {

namespace {

using nlohmann::json;

using scenario::Describe;
using scenario::Text;

// Matches whole path segments only: "Fuel_Panel/Refuel" fits "HUD/Fuel_Panel/Refuel" but not
// "HUD/Old_Fuel_Panel/Refuel", because the character before the match must be a slash. A part
// without a slash never matches here, so a bare name is compared with "name" alone.
bool PathEndsWith(const json& e, const std::string& part) {
  if (!e.contains("path") || !e["path"].is_string() || part.find('/') == std::string::npos) return false;
  std::string path = e["path"].get<std::string>();
  return path == part ||
         (path.size() > part.size() && path.compare(path.size() - part.size(), part.size(), part) == 0 &&
          path[path.size() - part.size() - 1] == '/');
}

// "ui.CashText.text": object keys by name; inside a list, the element whose
// "name" is the segment, or whose "path" ends in it ("ui.Fuel_Panel/Refuel"),
// or a plain index.
const json* Lookup(const json& root, const std::string& path) {
  // Walks down one segment per pass and returns null at the first segment that names nothing.
  // Every dot splits, so a key or name that itself contains a dot cannot be reached.
  const json* at = &root;
  size_t start = 0;
  while (start <= path.size()) {
    size_t dot = path.find('.', start);
    std::string part = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (at->is_object()) {
      if (!at->contains(part)) return nullptr;
      at = &(*at)[part];
    } else if (at->is_array()) {
      // The first matching element wins when several share a name.
      const json* found = nullptr;
      for (const json& e : *at)
        if (e.is_object() && ((e.contains("name") && e["name"] == part) || PathEndsWith(e, part))) {
          found = &e;
          break;
        }
      // The index is only a fallback, so an element named "2" is preferred to the one at position
      // 2. The whole segment must be digits: "2nd" stops the parse early and names nothing.
      size_t index = 0;
      auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), index);
      // Digits only; an index too large for a number simply names no element.
      if (!found && !part.empty() && ec == std::errc() && end == part.data() + part.size() &&
          index < at->size())
        found = &(*at)[index];
      if (!found) return nullptr;
      at = found;
    } else {
      return nullptr;
    }
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  // The result points into `root`, so the caller must keep that document alive while using it.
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
    // Clears folders left by runs that ended without reaching the destructor; those of running
    // processes stay.
    RemoveStaleScenarioDataFolders(std::filesystem::temp_directory_path());
  }

  // The order matters: the game must let go of its store and folder lock before the folder is
  // deleted. The explicit Close covers a session that never got the lock, since GameSession closes
  // the store only when it holds one. Deletion uses an error code, so a failure to remove the
  // folder does not throw out of a destructor.
  ~Runner() {
    mRecorder.reset();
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
      // Both handlers add the step's number, counted from 1, and its description.
      // ExpectationFailed must be caught first: it is also a std::exception, and the second
      // handler would turn it into a ScenarioError, changing the final status from 1 to 2.
      try {
        RunStep(steps[i]);
      } catch (const ExpectationFailed& e) {
        throw ExpectationFailed("step " + std::to_string(i + 1) + " (" + Describe(steps[i]) +
                                "): " + e.what());
      } catch (const std::exception& e) {
        // A broken step, or anything the game threw while running it.
        throw ScenarioError("step " + std::to_string(i + 1) + " (" + Describe(steps[i]) + "): " + e.what());
      }
    }
    // Reached only when no step threw, so a failed run does not write its recording here.
    if (mRecorder) {
      std::string error = mRecorder->Write(mOptions.record);
      mRecorder.reset();
      if (!error.empty()) throw ScenarioError(error);
    }
    // Frame empties this path when it takes the picture, so a path still present means no frame
    // run there had reached the requested number.
    if (!mOptions.screenshot.empty())
      throw ScenarioError("screenshot " + mOptions.screenshot +
                          " was not written: the scenario ended at frame " +
                          std::to_string(Time::frameCount()) + ", before frame " +
                          std::to_string(mOptions.screenshotFrame) + " (--screenshot-frame)");
  }

 private:
  Runtime& RequireStarted() {
    if (!mSession || !mSession->runtime())
      throw ScenarioError("the game has not started: add a \"start\" step first");
    return *mSession->runtime();
  }

  // A positive `seconds` replaces `frames`. At a frame time of 0.02 s, 5 seconds become 250
  // frames, while 0.005 seconds round to none.
  void Advance(double seconds, long long frames) {
    Runtime& rt = RequireStarted();
    float dt = FrameTime();
    if (seconds > 0) {
      // Rounded, not truncated, because the frame time is a float: 1 s divided by 0.1f is slightly
      // under 10 and would otherwise lose a frame.
      double wanted = std::round(seconds / dt);
      // Compared while still a double, since converting a value too large for long long is
      // undefined.
      if (wanted > static_cast<double>(kScenarioMaxFrames))
        throw ScenarioError("'seconds' of " + std::to_string(seconds) + " at a frame time of " +
                            std::to_string(dt) + " s are more than " + std::to_string(kScenarioMaxFrames) +
                            " frames");
      frames = static_cast<long long>(wanted);
    }
    // A quit request ends the step early without an error; the following steps still run.
    for (long long f = 0; f < frames && !rt.quitRequested(); ++f) {
      mActions.BeforeFrame();
      Frame(rt, dt);
    }
  }

  float FrameTime() const { return mOptions.fixedFrameTime > 0 ? mOptions.fixedFrameTime : 0.02f; }

  // One frame of the game, recorded when the run records, and the `--screenshot` frame.
  void Frame(Runtime& rt, float dt) {
    rt.Step(dt);
    // Recorded after the step, so the recorder sees the state the frame produced.
    if (mRecorder) mRecorder->AfterFrame();
    // `--screenshot` with a scenario: the frame it names, once, and the run goes on.
    if (!mOptions.screenshot.empty() && Time::frameCount() >= mOptions.screenshotFrame) {
      // The path is taken out before saving so the picture is attempted once. The clear is needed
      // because a moved-from string is not guaranteed to be empty. As the test above is "at
      // least", a frame number passed during Wait, which does not come through here, is served by
      // the next frame that does.
      std::string path = std::move(mOptions.screenshot);
      mOptions.screenshot.clear();
      Screenshot(path);
    }
  }

  void Screenshot(const std::string& path) {
    RequireStarted();
    // Created for the first picture and reused for later ones, so runs without pictures never
    // create it.
    if (!mScreenshots) mScreenshots = std::make_unique<ScenarioScreenshot>(mOptions.width, mOptions.height);
    if (std::string error = mScreenshots->Save(path); !error.empty()) throw ScenarioError(error);
  }

  // Values in the step override the options the runner was given, and what the step leaves out
  // keeps its option. The exception is the data folder: without "dataDir" a temporary one is used,
  // whatever the options say.
  void Start(const json& step) {
    if (mSession) throw ScenarioError("the game has already started");
    if (step.contains("scene")) mOptions.scene = Text(step, "scene");
    if (step.contains("seed"))
      mOptions.seed = static_cast<uint32_t>(
          scenario::WholeNumber(step, "seed", 0, 0, std::numeric_limits<uint32_t>::max()));
    if (step.contains("dt"))
      mOptions.fixedFrameTime =
          static_cast<float>(scenario::Number(step, "dt", 0.02, kScenarioMinFrameTime, 1.0));
    if (step.contains("dataDir")) {
      mOptions.dataDir = Text(step, "dataDir");
    } else {
      // A scenario without a data folder of its own never touches the player's progress.
      std::string error;
      mTempFolder = MakeScenarioDataFolder(std::filesystem::temp_directory_path(), &error);
      if (mTempFolder.empty()) throw ScenarioError(error);
      mOptions.dataDir = mTempFolder.string();
    }
    // Settings travel as text. A string is taken as it is, because dump() would put quotes around
    // it; other values use their JSON form, so 0.5 becomes "0.5" and true becomes "true".
    std::map<std::string, std::string> settings;
    if (step.contains("settings")) {
      if (!step["settings"].is_object()) throw ScenarioError("'settings' must be an object");
      for (const auto& item : step["settings"].items())
        settings[item.key()] =
            item.value().is_string() ? item.value().get<std::string>() : item.value().dump();
    }
    // From here on Store writes directly instead of queueing, and a second "start" is refused.
    mSession = std::make_unique<GameSession>();
    if (auto r = mSession->OpenData(mOptions); !r.ok) throw ScenarioError(r.error);
    // The queued writes need the store that OpenData has just opened, and must land before the
    // session starts, because that loads the first scene, which may read them.
    for (auto& write : mPendingStore) write();
    mPendingStore.clear();
    // Taken after the queued writes and before the game runs, so the recording begins from the
    // store as the game first found it.
    json storeStep = mOptions.record.empty() ? json() : DriveRecorder::StoreStep();
    if (auto r = mSession->Start(mOptions, settings); !r.ok) throw ScenarioError(r.error);
    if (!mOptions.record.empty()) {
      // Records the values in effect, not the ones asked for: the scene option may be empty, in
      // which case the session picks the first scene, and the frame time may be the default.
      json start = {{"do", "start"},
                    {"scene", mSession->runtime()->scenes().activeSceneName()},
                    {"seed", mOptions.seed},
                    {"dt", FrameTime()}};
      if (step.contains("settings")) start["settings"] = step["settings"];
      mRecorder = std::make_unique<DriveRecorder>(start, storeStep);
    }
  }

  // A recorded drive: every key, gamepad control and on-screen button held over
  // its ranges of frames, and the interface buttons pressed before their frames.
  void Inputs(const json& step) {
    // Works in two passes: ranges and clicks are first turned into changes keyed by frame number,
    // then the frames run and each applies its changes just before it.
    Runtime& rt = RequireStarted();
    ScriptedInput* input = Scripted();
    if (!input) throw ScenarioError("the game is not reading scripted input");
    const long long frames = scenario::WholeNumber(step, "frames", 0, 0, kScenarioMaxFrames);
    // What changes before each frame, every name checked before the first frame runs.
    struct Change {
      // With a key held over [0, 10] and again over [10, 5], frame 10 has both a release and a
      // hold. Releasing first leaves the key down for the second range; the other way round it
      // would be let go. Clicks come last, so they find that frame's holds in place.
      int order;  // releases before holds, then clicks
      std::function<void()> apply;
    };
    std::map<long long, std::vector<Change>> changes;
    // Each entry is a start frame, a length and an optional value, 1 by default. [30, 20] sets the
    // control before frame 30 and returns it to 0 before frame 50, so it acts on frames 30 to 49.
    auto ranges = [&](const json& list, const std::function<void(float)>& set) {
      for (const json& r : list) {
        const long long start = r[0].get<long long>(), length = r[1].get<long long>();
        const float value = r.size() > 2 ? r[2].get<float>() : 1.0f;
        // `set` is copied into the changes on purpose: it refers to a temporary that is gone when
        // this call returns, long before the change is applied.
        changes[start].push_back({1, [set, value] { set(value); }});
        changes[start + length].push_back({0, [set] { set(0.0f); }});
      }
    };
    if (step.contains("keys"))
      for (const auto& item : step["keys"].items()) {
        std::optional<Key> key = KeyFromName(item.key());
        if (!key) throw ScenarioError("there is no key '" + item.key() + "'");
        ranges(item.value(), [input, k = *key](float v) { v != 0.0f ? input->Hold(k) : input->Release(k); });
      }
    if (step.contains("gamepad"))
      ranges(step["gamepad"], [input](float v) { input->SetGamepadConnected(v != 0.0f); });
    if (step.contains("pad"))
      for (const auto& item : step["pad"].items()) {
        std::optional<GamepadButton> button;
        for (int b = 0; b < kGamepadButtonCount; ++b)
          if (item.key() == GamepadButtonName(static_cast<GamepadButton>(b)))
            button = static_cast<GamepadButton>(b);
        if (!button) throw ScenarioError("there is no gamepad button '" + item.key() + "'");
        ranges(item.value(),
               [input, b = *button](float v) { v != 0.0f ? input->HoldButton(b) : input->ReleaseButton(b); });
      }
    if (step.contains("axes"))
      for (const auto& item : step["axes"].items()) {
        std::optional<GamepadAxis> axis;
        for (int a = 0; a < kGamepadAxisCount; ++a)
          if (item.key() == GamepadAxisName(static_cast<GamepadAxis>(a))) axis = static_cast<GamepadAxis>(a);
        if (!axis) throw ScenarioError("there is no gamepad axis '" + item.key() + "'");
        ranges(item.value(), [input, a = *axis](float v) { input->SetGamepadAxis(a, v); });
      }
    if (step.contains("touch"))
      for (const auto& item : step["touch"].items()) {
        const std::string name = item.key();
        // The controls are fetched when the change is applied, not while the map is built, so the
        // scene current at that frame decides. A button it lacks stops the step there.
        ranges(item.value(), [name](float v) {
          OnScreenControls* controls = OnScreenControls::current.get();
          if (!controls || !controls->SetPressed(name, v != 0.0f))
            throw ScenarioError("there is no on-screen driving button '" + name + "' to hold");
        });
      }
    if (step.contains("clicks"))
      for (const json& click : step["clicks"]) {
        const std::string name = click[1].get<std::string>();
        changes[click[0].get<long long>()].push_back({2, [this, name] { PressButton(name); }});
      }
    // A stable sort keeps changes of the same order as they were added, so two clicks on one frame
    // are pressed in script order.
    for (auto& [frame, list] : changes)
      std::stable_sort(list.begin(), list.end(),
                       [](const Change& a, const Change& b) { return a.order < b.order; });
    auto applyAt = [&](long long frame) {
      auto it = changes.find(frame);
      if (it == changes.end()) return;
      for (const Change& c : it->second) c.apply();
    };
    for (long long f = 0; f < frames && !rt.quitRequested(); ++f) {
      applyAt(f);
      mActions.BeforeFrame();
      Frame(rt, FrameTime());
    }
    applyAt(frames);  // what ends with the last frame lets go
  }

  void PressButton(const std::string& name) {
    // Goes through the same action as a "button" step, so a recorded click and a scripted one
    // behave alike.
    ScenarioActions::Outcome o = mActions.Run("button", json{{"do", "button"}, {"name", name}});
    if (!o.error.empty()) throw ScenarioError(o.error);
  }

  // Null when there is no input system or when its backend is of another kind.
  static ScriptedInput* Scripted() {
    InputSystem* input = InputSystem::Current();
    return input ? dynamic_cast<ScriptedInput*>(input->backend()) : nullptr;
  }

  void Store(const json& step) {
    // The values were checked with the script: ints fit 32 bits, floats the float range.
    auto apply = [step] {
      // Runs "set", then "setFloat", then "delete", so a key named in both "set" and "delete" ends
      // up deleted.
      KeyValueStore& store = KeyValueStore::Default();
      if (step.contains("set")) {
        for (const auto& item : step["set"].items()) {
          const json& value = item.value();
          // Integers must be tested first, because is_number() is true for them too. 3 is stored
          // as an int and 3.0 as a float; "setFloat" stores a float even when the script writes 3.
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
      // Queued writes run in script order, so a later step overwrites an earlier one. Each holds
      // its own copy of the step.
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
    // Arguments are checked and packed before the call, so a wrong one ends the step without the
    // operation having run.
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
    // Without an indent dump() writes no line breaks, so each dump is one line of output; the
    // flush lets a reader on a pipe have it at once.
    mOut << out.dump() << "\n";
    mOut.flush();
  }

  void Expect(const json& step) {
    Runtime& rt = RequireStarted();
    // "logContains" and "exists" each decide the step alone and return. The other checks add up,
    // so "atLeast" 5 with "atMost" 10 tests a range, both ends included.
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
    // Always throws. The checks below rely on that: once a missing value has failed, they use
    // `value` without testing it again.
    auto fail = [&](const std::string& why) {
      throw ExpectationFailed("expected " + path + " " + why + ", found " +
                              (value ? value->dump() : "nothing"));
    };
    if (step.contains("exists")) {
      bool want = scenario::Flag(step, "exists", true);
      if ((value != nullptr) != want) fail(want ? "to exist" : "not to exist");
      return;
    }
    if (!value) fail("to exist");
    if (step.contains("count")) {
      auto want = static_cast<size_t>(
          scenario::WholeNumber(step, "count", 0, 0, std::numeric_limits<int32_t>::max()));
      // The type test is needed because size() is 1 for a plain number or text, which would
      // otherwise satisfy a count of 1.
      if (!(value->is_array() || value->is_object()) || value->size() != want)
        fail("to hold " + std::to_string(want) + " entries");
    }
    // Compares numbers by value, so 3 equals 3.0, but with no tolerance; computed fractions belong
    // under "near".
    if (step.contains("equals") && *value != step["equals"]) fail("to equal " + step["equals"].dump());
    if (step.contains("near")) {
      // With the default tolerance of 0.001, "near" 10 accepts 10.0005 and rejects 10.002.
      double tol = scenario::Number(step, "tolerance", 1e-3, 0, std::numeric_limits<double>::max());
      if (!value->is_number() || std::fabs(value->get<double>() - step["near"].get<double>()) > tol)
        fail("to be within " + std::to_string(tol) + " of " + step["near"].dump());
    }
    if (step.contains("atLeast") &&
        (!value->is_number() || value->get<double>() < step["atLeast"].get<double>()))
      fail("to be at least " + step["atLeast"].dump());
    if (step.contains("atMost") &&
        (!value->is_number() || value->get<double>() > step["atMost"].get<double>()))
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
    // How many frames run depends on the machine, so the game time that passes differs between
    // runs. With the 2 ms pause, the default 10 s allow at most about 5000 frames, which at 0.02 s
    // each is 100 s of game time.
    Runtime& rt = RequireStarted();
    std::string path = Text(step, "until");
    if (!step.contains("equals")) throw ScenarioError("'equals' is required");
    double timeout = scenario::Number(step, "timeout", 10.0, 1e-3, 600.0);
    float dt = mOptions.fixedFrameTime > 0 ? mOptions.fixedFrameTime : 0.02f;
    using Clock = std::chrono::steady_clock;
    // A steady clock, so a change of the system time neither shortens nor extends the wait.
    const auto deadline = Clock::now() + std::chrono::duration<double>(timeout);
    for (;;) {
      // The value is tested before the deadline, so one that already holds passes without running
      // a frame, and one reached by the last frame still counts.
      json state = BuildDump(rt);
      const json* value = Lookup(state, path);
      if (value && *value == step["equals"]) return;
      if (Clock::now() >= deadline || rt.quitRequested())
        throw ExpectationFailed("waited " + std::to_string(timeout) + " s for " + path + " to equal " +
                                step["equals"].dump() + ", found " + (value ? value->dump() : "nothing"));
      mActions.BeforeFrame();
      rt.Step(dt);
      // This loop steps the runtime without Frame, so it has to feed the recorder itself or the
      // recording would miss these frames.
      if (mRecorder) mRecorder->AfterFrame();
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
    if (what == "inputs") return Inputs(step);
    // Names not matched above belong to ScenarioActions, which need a running game. Before the
    // start, even a misspelt step therefore reports that the game has not started.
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
  // Declared after mSession, so it would be destroyed first; the destructor resets the session by
  // hand, which keeps the capture alive while the game shuts down.
  std::unique_ptr<LogCapture> mCapture;
  std::unique_ptr<ScenarioScreenshot> mScreenshots;
  std::vector<std::function<void()>> mPendingStore;
  // Set only when Start made the folder itself. A folder named by "dataDir" must never be stored
  // here, because the destructor deletes whatever this names.
  std::filesystem::path mTempFolder;
  ScenarioActions mActions;
  std::unique_ptr<DriveRecorder> mRecorder;
};

}  // namespace

// The name is the prefix, this process's id, a dash and six characters chosen by mkdtemp, such as
// "4321-aB3xYz" after the prefix. RemoveStaleScenarioDataFolders parses this form, so the two must
// change together.
std::filesystem::path MakeScenarioDataFolder(const std::filesystem::path& parent, std::string* error) {
  std::string pattern =
      (parent / (std::string(kScenarioFolderPrefix) + std::to_string(getpid()) + "-XXXXXX")).string();
  if (!mkdtemp(pattern.data())) {
    if (error)
      *error = "could not make a temporary data folder in " + parent.string() + ": " + std::strerror(errno);
    return {};
  }
  // mkdtemp has replaced the X characters in place, so the pattern is now the real path.
  return pattern;
}

// Deletes a folder only when the process whose id is in its name no longer exists. If that id has
// since gone to another process, the folder stays until a later run finds the id free.
int RemoveStaleScenarioDataFolders(const std::filesystem::path& parent) {
  namespace fs = std::filesystem;
  const std::string prefix = kScenarioFolderPrefix;
  int removed = 0;
  std::error_code ec;
  // The error-code forms do not throw: an unreadable parent gives no entries, and a failure midway
  // ends the scan.
  for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    const char* digits = name.c_str() + prefix.size();
    const char* last = name.c_str() + name.size();
    pid_t pid = 0;
    auto [after, parsed] = std::from_chars(digits, last, pid);
    // Digits must be followed by a dash, so "4321" alone is left alone. Zero and negative ids are
    // refused because kill() would take them for process groups.
    if (parsed != std::errc() || after == digits || after == last || *after != '-' || pid <= 0) continue;
    std::error_code typeError;
    // is_directory follows symbolic links, so a link to a folder has to be ruled out separately.
    if (!it->is_directory(typeError) || it->is_symlink(typeError)) continue;
    // A process that still runs (even one of another user) keeps its folder.
    if (kill(pid, 0) == 0 || errno != ESRCH) continue;
    std::error_code removeError;
    // remove_all returns the largest value on failure; a folder only partly deleted is not
    // counted.
    if (fs::remove_all(it->path(), removeError) != static_cast<std::uintmax_t>(-1) && !removeError) ++removed;
  }
  if (removed > 0)
    Log::Info("Removed " + std::to_string(removed) + " data folders left by earlier scenario runs");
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
  // A file shorter than the buffer ends the read in a failed state, which is expected; gcount()
  // tells how much arrived.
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
    // The runner lives inside the try block, so by the time a handler runs its destructor has
    // ended the game and removed the temporary folder.
    Runner runner(defaults, out);
    runner.Run(script.steps);
  } catch (const ExpectationFailed& e) {
    status = 1;
    error = e.what();
  } catch (const std::exception& e) {
    status = 2;
    error = e.what();
  } catch (...) {
    // Run adds step numbers only to std::exception types, so anything else thrown arrives here
    // without one.
    status = 2;
    error = "stopped by an unknown error";
  }
  // The game's own lines (and the count of any repeats) come before the verdict.
  Log::Flush();
  if (status != 0) err << "scenario " << path << ": " << scenario::OneLine(error) << "\n";
  return status;
}

}  // namespace pc
