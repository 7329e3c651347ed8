#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/ScenarioScript.h"
#include "support/TempFolder.h"

namespace pc {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

int RunProgram(const std::vector<std::string>& arguments, const fs::path& out) {
  pid_t child = fork();
  if (child == 0) {
    if (!std::freopen(out.c_str(), "w", stdout) ||
        !std::freopen((out.string() + ".err").c_str(), "w", stderr))
      _exit(126);
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool OnPath(const char* program) {
  return RunProgram({"sh", "-c", std::string("command -v ") + program}, "/dev/null") == 0;
}

// The real game in a real window under Xvfb, driven by real key presses: every
// documented key reaches the game (the recording of the drive holds it), the
// keys of the buttons press them, and the replay of what the keys did ends with
// the siren switched off by H.
TEST(RealWindowKeysTest, EveryDocumentedKeyReachesTheGame) {
  if (!OnPath("xvfb-run") || !OnPath("xdotool")) {
    if (std::getenv("PC_REQUIRE_GL")) FAIL() << "xvfb-run and xdotool are needed (scripts/install-deps.sh)";
    GTEST_SKIP() << "no xvfb-run or xdotool";
  }
  test::TempFolder folder("pc-real-keys");
  const fs::path recording = folder.Path() / "drive.json";
  const int status = RunProgram({"xvfb-run", "-a", "-s", "-screen 0 1024x768x24", PC_REAL_KEYS_SCRIPT,
                                 PC_GAME_PROGRAM, recording.string(), (folder.Path() / "data").string()},
                                folder.Path() / "run.txt");
  ASSERT_EQ(status, 0) << test::ReadBytes(folder.Path() / "run.txt")
                       << test::ReadBytes(folder.Path() / "data" / "game.err");
  ScenarioScript script = ParseScenario(test::ReadBytes(recording));
  ASSERT_TRUE(script.ok) << script.error;
  const json& inputs = script.steps.at(2);
  for (const char* key : {"W", "S", "A", "D", "Space", "UpArrow", "DownArrow", "LeftArrow", "RightArrow", "C",
                          "R", "H", "P", "Escape"})
    EXPECT_TRUE(inputs.contains("keys") && inputs["keys"].contains(key))
        << key << " did nothing: " << inputs.dump();
  std::string clicks = inputs.contains("clicks") ? inputs["clicks"].dump() : "";
  for (const char* button :
       {"GamePlayPanel/Camera", "GamePlayPanel/Reset", "GamePlayPanel/Siren", "GamePlayPanel/Pause"})
    EXPECT_NE(clicks.find(button), std::string::npos) << button << " was not pressed by its key: " << clicks;

  // What the keys did, replayed: H switched the siren off, Escape took the pause back.
  json replay = {{"steps", script.steps}};
  replay["steps"].push_back({{"do", "expect"}, {"path", "ui.SirenState.text"}, {"equals", "OFF"}});
  replay["steps"].push_back({{"do", "expect"}, {"path", "timeScale"}, {"equals", 1.0}});
  const fs::path replayFile = folder.Path() / "replay.json";
  test::WriteBytes(replayFile, replay.dump());
  const int replayed =
      RunProgram({PC_GAME_PROGRAM, "--scenario", replayFile.string()}, folder.Path() / "replay.txt");
  EXPECT_EQ(replayed, 0) << test::ReadBytes(folder.Path() / "replay.txt.err");
}

}  // namespace
}  // namespace pc
