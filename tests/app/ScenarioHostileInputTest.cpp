/*
 * Feeds extreme and malformed scripts to the scenario code and checks its handling of data
 * folders. The first test writes each script to a file and runs it with RunScenario inside the
 * test process, comparing the status and the error stream; the second stops at ParseScenario and
 * starts no game. Both are tables whose rows hold an input and a part of the expected error. The
 * third builds folders named after a dead and a living process and checks which of them the
 * cleanup removes.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>

#include "app/Scenario.h"
#include "app/ScenarioScript.h"
#include "platform/core/Log.h"
#include "support/TempFolder.h"

namespace pc {
namespace {

// All the openers come before all the closers: Deep("[", "]", 3) gives "[[[]]]". The brackets
// balance, so the depth is the only thing to refuse.
std::string Deep(const std::string& open, const std::string& close, int depth) {
  std::string s;
  for (int i = 0; i < depth; ++i) s += open;
  for (int i = 0; i < depth; ++i) s += close;
  return s;
}

// The pointer to the error text is dereferenced by the loop, so a row that expects no error needs
// an empty text and not null.
struct HostileCase {
  const char* name;
  std::string steps;  // the steps after a start of the empty scene
  int status;
  const char* error;  // part of the one error line; empty when status is 0
};

// Each row once crashed, hung, ran nothing or converted a number wrongly. Now each
// ends with status 2 and one line naming the step, or runs as it should.
TEST(ScenarioHostileInputTest, EveryHostileScriptEndsWithAClearStatus) {
  const std::string start = R"({"do": "start", "scene": "Empty"})";
  // The start step is number 1, so the row's own step is reported as step 2. Several numbers sit
  // just past a limit: 4294967296 is 2 to the power 32 and would wrap to 0 in 32 bits, 3000000000
  // is above the largest signed value 2147483647, and a depth of 65 is one more than the 64
  // allowed. The j in some raw strings is needed because their text contains a bracket followed by
  // a quote, which would end a plain raw string early.
  const HostileCase cases[] = {
      {"index too large for a number",
       R"({"do": "expect", "path": "os.openedURLs.99999999999999999999999", "exists": false})", 0, ""},
      {"frames for ever", R"({"do": "advance", "frames": 1e12})", 2, "step 2 (advance): 'frames'"},
      {"seconds for ever", R"({"do": "advance", "seconds": 1e9})", 2, "step 2 (advance): 'seconds'"},
      {"frames beyond any integer", R"({"do": "advance", "frames": 1e30})", 2, "step 2 (advance): 'frames'"},
      {"seconds beyond any integer", R"({"do": "advance", "seconds": 1e300})", 2,
       "step 2 (advance): 'seconds'"},
      {"fractional frames", R"({"do": "advance", "frames": 1.5})", 2, "'frames' must be a whole number"},
      {"seconds too many frames at a tiny dt", R"({"do": "advance", "seconds": 200})", 2,
       "more than 1000000 frames"},
      {"hold for ever", R"({"do": "hold", "key": "W", "frames": 1e12})", 2, "step 2 (hold): 'frames'"},
      {"drive for ever", R"({"do": "drive", "throttle": 1, "frames": 1e12})", 2, "step 2 (drive): 'frames'"},
      {"store int beyond 32 bits", R"({"do": "store", "set": {"Cash": 3000000000}})", 2,
       "step 2 (store): 'Cash'"},
      {"store float beyond float", R"({"do": "store", "setFloat": {"F": 1e300}})", 2, "step 2 (store): 'F'"},
      {"store set not an object", R"({"do": "store", "set": 5})", 2, "'set' must be an object"},
      {"store delete not a list", R"({"do": "store", "delete": "Cash"})", 2, "'delete' must be a list"},
      {"road id beyond int32", R"j({"do": "call", "call": "TrafficLaneManager.CloseRoad(99999999999)"})j", 2,
       "CloseRoad takes a whole number"},
      {"map id beyond int32", R"j({"do": "call", "call": "TrafficLaneManager.SetActiveMap(4294967296)"})j", 2,
       "SetActiveMap takes a whole number"},
      {"road id not a number",
       R"({"do": "call", "target": "TrafficLaneManager", "operation": "CloseIntersection", "argument": "3x"})",
       2, "CloseIntersection takes"},
      {"lane beyond int32",
       R"j({"do": "call", "call": "TrafficLaneManager.SpawnRandomTrafficVehicle(3, 4294967296)"})j", 2,
       "SpawnRandomTrafficVehicle's lane must be a whole number"},
      {"road not a number",
       R"({"do": "call", "target": "TrafficLaneManager", "operation": "SpawnRandomTrafficVehicle", "arguments": ["x", 0]})",
       2, "SpawnRandomTrafficVehicle's road must be a whole number"},
      {"too many arguments",
       R"j({"do": "call", "call": "TrafficLaneManager.SpawnRandomTrafficVehicle(1, 2, 3)"})j", 2,
       "takes 0 to 2 arguments (road, lane), not 3"},
      {"an id left out", R"j({"do": "call", "call": "TrafficLaneManager.CloseRoad()"})j", 2,
       "CloseRoad takes 1 argument (road), not 0"},
      {"arguments not a list",
       R"({"do": "call", "target": "TrafficLaneManager", "operation": "CloseRoad", "arguments": 3})", 2,
       "'arguments' must be a list"},
      {"argument of the wrong type",
       R"({"do": "call", "target": "GameManager", "operation": "Quit", "argument": [1]})", 2,
       "'argument' must be a text or a number"},
      {"count negative", R"({"do": "expect", "path": "os", "count": -1})", 2, "'count'"},
      {"exists not a flag", R"({"do": "expect", "path": "os", "exists": "yes"})", 2,
       "'exists' must be true or false"},
      {"near not a number", R"({"do": "expect", "path": "frame", "near": "1"})", 2,
       "'near' must be a number"},
      {"teleport with text", R"({"do": "teleport", "position": [0, "a", 0]})", 2, "'position'"},
      {"equals nested deeply",
       R"({"do": "expect", "path": "frame", "equals": )" + Deep("[", "]", 100000) + "}", 2,
       "nested deeper than 64"},
      {"call argument nested deeply",
       R"({"do": "call", "target": "GameManager", "operation": "Quit", "argument": )" + Deep("[", "]", 65) +
           "}",
       2, "nested deeper than 64"},
      {"unknown step", R"({"do": "fly"})", 2, "step 2 (fly): unknown step"},
  };
  // The scripts run in this process, so their log lines would mix with the test's output. The loop
  // uses only EXPECT, which does not leave the function, so a failed row still reaches the line
  // that turns the console back on.
  Log::SetConsoleEnabled(false);
  test::TempFolder folder("pc-scenario");
  for (const HostileCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The row is picked out by its name, so a rename has to be made in both places or the row
    // loses its time step. At 0.0001 s a frame, 200 s are 2000000 frames, twice the limit.
    std::string dt = std::string(c.name) == "seconds too many frames at a tiny dt" ? R"(, "dt": 0.0001)" : "";
    // Cuts the closing brace off the start step, adds the time step and closes it again: {"do":
    // "start", "scene": "Empty", "dt": 0.0001}. With nothing to add the text comes out unchanged.
    std::string startStep = start.substr(0, start.size() - 1) + dt + "}";
    std::filesystem::path file = folder.Path() / "case.json";
    // The same file is overwritten for each row; the streams below are new each time, so no
    // message carries over.
    test::WriteBytes(file, "{\"steps\": [" + startStep + ", " + c.steps + "]}");
    std::ostringstream out, err;
    int status = RunScenario(file.string(), AppOptions{}, out, err);
    EXPECT_EQ(status, c.status) << err.str();
    const std::string error = err.str();
    // Rows with an empty error text are judged by their status alone.
    if (*c.error) {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
      // Exactly one line break means that the message is a single, finished line.
      EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << "one line: " << error;
    }
  }
  Log::SetConsoleEnabled(true);
}

TEST(ScenarioHostileInputTest, ScriptsAreCheckedWithoutRunningAGame) {
  // Here the text is the whole script, so numbering starts at step 1. The first row holds values
  // that must still pass: 4294967295 is the largest 32-bit seed, and 1000000 frames is the limit
  // that the test above goes beyond. In the row with a line break, the JSON escape yields a real
  // break in the step's name, which the message must show escaped. The last row puts 1000 brackets
  // inside a string, where they must not count as nesting.
  const struct {
    const char* name;
    std::string text;
    bool ok;
    const char* error;
  } cases[] = {
      {"a bare list", R"([{"do": "start", "seed": 4294967295}, {"do": "advance", "frames": 1000000}])", true,
       ""},
      {"seed below zero", R"([{"do": "start", "seed": -1}])", false, "step 1 (start): 'seed'"},
      {"seed beyond 32 bits", R"([{"do": "start", "seed": 1e20}])", false, "'seed'"},
      {"dt too small to advance", R"([{"do": "start", "dt": 1e-300}])", false, "'dt'"},
      {"settings nested deeply", R"([{"do": "start", "settings": {"a": )" + Deep("[", "]", 100000) + "}}]",
       false, "nested deeper"},
      {"setting of an object", R"([{"do": "start", "settings": {"a": {}}}])", false, "setting 'a'"},
      {"screenshot without a file", R"([{"do": "screenshot"}])", false,
       "step 1 (screenshot): 'file' must be a text"},
      {"screenshot of an empty name", R"([{"do": "screenshot", "file": ""}])", false,
       "'file' must name a PNG file"},
      {"ram of a negative id", R"([{"do": "ram", "vehicle": -1}])", false, "step 1 (ram): 'vehicle'"},
      {"ram of a fractional id", R"([{"do": "ram", "vehicle": 2.5}])", false,
       "'vehicle' must be a whole number"},
      {"not JSON", "{", false, "not valid JSON"},
      {"no steps", R"({"steps": 3})", false, "list of steps"},
      {"a step without do", R"([5])", false, "step 1 (?)"},
      {"a line break in a step's name", "[{\"do\": \"a\\nb\"}]", false,
       "step 1 (a\\nb): unknown step 'a\\nb'"},
      {"deep inside a string is text", R"([{"do": "start", "scene": ")" + std::string(1000, '[') + R"("}])",
       true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScenarioScript script = ParseScenario(c.text);
    EXPECT_EQ(script.ok, c.ok) << script.error;
    // An empty part is found in any text, so for such rows the check of ok carries the weight.
    EXPECT_NE(script.error.find(c.error), std::string::npos) << script.error;
    EXPECT_EQ(script.error.find('\n'), std::string::npos) << "one line";
  }
}

// A run that crashed left its data folder; the next run removes it, and only it.
TEST(ScenarioHostileInputTest, FoldersOfDeadRunsAreRemovedAndOthersKept) {
  test::TempFolder parent("pc-scenario-parent");
  pid_t child = fork();
  // The child ends at once and is waited for below, which leaves an id that no running process
  // has.
  if (child == 0) _exit(0);
  // Stops the test if fork failed; with -1 the wait below would mean any child, and the folder
  // names would hold no real id.
  ASSERT_GT(child, 0);
  waitpid(child, nullptr, 0);
  const std::string prefix = kScenarioFolderPrefix;
  // The id follows the prefix directly and a dash ends it. The four entries differ in one respect
  // each: a dead process, a living one, no id at all, and a plain file in place of a folder.
  auto dead = parent.Path() / (prefix + std::to_string(child) + "-abcdef");
  auto alive = parent.Path() / (prefix + std::to_string(getpid()) + "-abcdef");
  auto other = parent.Path() / (prefix + "notapid");
  auto file = parent.Path() / (prefix + std::to_string(child) + "-file");
  // The inner folder makes each of them non-empty, so the removal has to work recursively.
  for (const auto& p : {dead, alive, other}) std::filesystem::create_directories(p / "inner");
  test::WriteBytes(dead / "inner" / "store.db", "x");
  test::WriteBytes(file, "x");

  // The result counts what was removed: of the four entries, only the folder of the dead process.
  EXPECT_EQ(RemoveStaleScenarioDataFolders(parent.Path()), 1);
  EXPECT_FALSE(std::filesystem::exists(dead));
  EXPECT_TRUE(std::filesystem::exists(alive)) << "this process still runs";
  EXPECT_TRUE(std::filesystem::exists(other)) << "not a folder of ours";
  EXPECT_TRUE(std::filesystem::exists(file)) << "only folders are removed";

  std::string error;
  std::filesystem::path made = MakeScenarioDataFolder(parent.Path(), &error);
  ASSERT_FALSE(made.empty()) << error;
  // rfind with position 0 tests for a beginning. The new name has to carry this process's own id,
  // since that is what marks the folder as in use when another run cleans up.
  EXPECT_EQ(made.filename().string().rfind(prefix + std::to_string(getpid()) + "-", 0), 0u);
}

}  // namespace
}  // namespace pc
