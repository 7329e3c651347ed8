#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "GameProcess.h"
#include "app/ScenarioScript.h"
#include "support/TempFolder.h"

namespace pc {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using test::GameRun;
using test::RunGame;

// The last dump of a run, without what the drive does not decide: the log (it
// holds wall-clock timings and the run's temporary folder) and the promotion
// feed (it loads on a thread of its own, in real time).
std::string LastDumpOfTheDrive(const std::string& out) {
  std::istringstream lines(out);
  std::string line, last;
  while (std::getline(lines, line))
    if (!line.empty()) last = line;
  json dump = json::parse(last, nullptr, false);
  if (!dump.is_object()) return {};
  dump.erase("log");
  dump.erase("promo");
  return dump.dump();
}

// A minute of driving in the city by keys, the gamepad and the interface's
// buttons, recorded and replayed: the replay ends in the same state, and
// recorded once more it gives the same file.
TEST(DriveRecordTest, ARecordedMinuteReplaysToTheSameState) {
  test::TempFolder folder("pc-record");
  const fs::path drive = folder.Path() / "drive.json";
  test::WriteBytes(drive, R"({"steps": [
    {"do": "start", "scene": "GamePlay", "seed": 7, "dt": 0.02},
    {"do": "hold", "key": "W", "frames": 600},
    {"do": "advance", "frames": 300},
    {"do": "hold", "key": "A", "frames": 60},
    {"do": "advance", "frames": 400},
    {"do": "drive", "throttle": 0.8, "steer": 0.4, "frames": 500},
    {"do": "advance", "frames": 500},
    {"do": "button", "name": "Pause"},
    {"do": "advance", "frames": 20},
    {"do": "button", "name": "PausePanel/Resume"},
    {"do": "hold", "key": "Space", "frames": 30},
    {"do": "drive", "throttle": -0.5, "steer": -1, "handbrake": true, "frames": 800},
    {"do": "advance", "frames": 1780},
    {"do": "dump"}
  ]})");
  const fs::path first = folder.Path() / "first.json", second = folder.Path() / "second.json";
  GameRun original = RunGame({"--scenario", drive.string(), "--record", first.string()}, folder.Path());
  ASSERT_EQ(original.status, 0) << original.err;
  const std::string recorded = test::ReadBytes(first);
  ScenarioScript script = ParseScenario(recorded);
  ASSERT_TRUE(script.ok) << script.error;
  // Held ranges, not frames: a few steps in a small file.
  EXPECT_LT(recorded.size(), 2000u) << recorded;
  json inputs = script.steps.at(2);
  EXPECT_EQ(inputs["do"], "inputs");
  EXPECT_EQ(inputs["frames"], 3000);
  EXPECT_EQ(inputs["keys"]["W"], json::parse("[[0, 600]]"));
  EXPECT_EQ(inputs["clicks"],
            json::parse(R"([[1200, "Canvas/GamePlayPanel/Pause"], [1220, "Canvas/PausePanel/Resume"]])"))
      << inputs.dump();

  GameRun replay = RunGame({"--scenario", first.string(), "--record", second.string()}, folder.Path());
  ASSERT_EQ(replay.status, 0) << replay.err;
  const std::string want = LastDumpOfTheDrive(original.out);
  ASSERT_FALSE(want.empty());
  EXPECT_NE(want.find("\"player\""), std::string::npos);
  EXPECT_EQ(LastDumpOfTheDrive(replay.out), want);
  EXPECT_EQ(test::ReadBytes(second), recorded);
}

// The headless game recorded twice with the same seed and frame time writes the
// same file, which replays.
TEST(DriveRecordTest, TheSameSeedRecordsTheSameFile) {
  test::TempFolder folder("pc-record-seed");
  std::vector<std::string> files;
  for (int run = 0; run < 2; ++run) {
    const fs::path file = folder.Path() / ("run" + std::to_string(run) + ".json");
    const fs::path data = folder.Path() / ("data" + std::to_string(run));
    GameRun game = RunGame({"--headless", "--scene", "GamePlay", "--seed", "42", "--dt", "0.02", "--frames",
                            "400", "--data-dir", data.string(), "--record", file.string()},
                           folder.Path());
    ASSERT_EQ(game.status, 0) << game.err;
    files.push_back(test::ReadBytes(file));
  }
  EXPECT_FALSE(files[0].empty());
  EXPECT_EQ(files[0], files[1]);
  ScenarioScript script = ParseScenario(files[0]);
  ASSERT_TRUE(script.ok) << script.error;
  EXPECT_EQ(script.steps.at(1)["seed"], 42);
  GameRun replay = RunGame({"--scenario", (folder.Path() / "run0.json").string()}, folder.Path());
  EXPECT_EQ(replay.status, 0) << replay.err;
}

// Broken recordings are refused before the game starts.
TEST(DriveRecordTest, BrokenInputsStepsAreRefused) {
  const char* cases[] = {
      R"([{"do": "inputs"}])",
      R"([{"do": "inputs", "frames": 10, "keys": {"W": [[5, 10]]}}])",
      R"([{"do": "inputs", "frames": 10, "keys": {"W": [[0, 5], [3, 2]]}}])",
      R"([{"do": "inputs", "frames": 10, "keys": {"W": [[0, 0]]}}])",
      R"([{"do": "inputs", "frames": 10, "keys": {"W": [[-1, 2]]}}])",
      R"([{"do": "inputs", "frames": 10, "axes": {"LeftX": [[0, 2, 1.5]]}}])",
      R"([{"do": "inputs", "frames": 10, "axes": {"LeftX": [[0, 2]]}}])",
      R"([{"do": "inputs", "frames": 10, "keys": [[0, 2]]}])",
      R"([{"do": "inputs", "frames": 10, "clicks": [[11, "Pause"]]}])",
      R"([{"do": "inputs", "frames": 10, "clicks": [[1, 2]]}])",
      R"([{"do": "inputs", "frames": 1e30}])",
  };
  for (const char* text : cases) {
    ScenarioScript script = ParseScenario(text);
    EXPECT_FALSE(script.ok) << text;
    EXPECT_NE(script.error.find("step 1 (inputs)"), std::string::npos) << script.error;
  }
  EXPECT_TRUE(ParseScenario(R"([{"do": "inputs", "frames": 10, "keys": {"W": [[0, 5], [5, 5]]},
      "axes": {"LeftX": [[2, 3, -0.5]]}, "gamepad": [[0, 10]], "clicks": [[10, "Pause"]]}])")
                  .ok);
}

}  // namespace
}  // namespace pc
