/*
 * Runs the built game as a child process, has it save PNG screenshots, and judges the run by its
 * exit status, its stderr text and the pictures left on disk. RunGame sends the child's stderr to
 * a file and waits for the child to end before reading it, so the tests see the whole text.
 * ReadPng and Colours then tell a drawn frame from a blank one. Both tests ask SkipWithoutGl first
 * and keep their files in a temporary folder.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/net/ImageDecoder.h"
#include "support/TempFolder.h"

namespace pc {
namespace {

namespace fs = std::filesystem;

// Drawn pictures need an OpenGL 3.3 context. Where there is no display the tests
// skip, unless PC_REQUIRE_GL says the machine must draw (CI runs them under Xvfb).
bool SkipWithoutGl() {
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  // An empty variable counts as no display, while PC_REQUIRE_GL counts as soon as it is set, even
  // to an empty string.
  const bool hasDisplay = (display && *display) || (wayland && *wayland);
  return !hasDisplay && !std::getenv("PC_REQUIRE_GL");
}

struct GameRun {
  int status = -1;
  std::string err;
};

GameRun RunGame(const std::vector<std::string>& arguments, const fs::path& errFile) {
  pid_t child = fork();
  if (child == 0) {
    // Both streams are redirected before execv, because the new program inherits the open
    // descriptors.
    FILE* err = std::freopen(errFile.c_str(), "w", stderr);
    FILE* out = std::freopen("/dev/null", "w", stdout);
    (void)err;
    (void)out;
    std::vector<char*> argv{const_cast<char*>(PC_GAME_PROGRAM)};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(PC_GAME_PROGRAM, argv.data());
    // Reached only when execv fails. _exit leaves without running the exit handlers or flushing
    // the stdio buffers copied from the test process.
    _exit(127);
  }
  GameRun run;
  int status = 0;
  waitpid(child, &status, 0);
  // A child killed by a signal gets 128 plus the signal number, so a crash by signal 11 reads as
  // 139 and can't pass for success.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.err = test::ReadBytes(errFile);
  return run;
}

// The picture in the file, or an empty one.
RgbaImage ReadPng(const fs::path& file) {
  std::string bytes = test::ReadBytes(file);
  ImageDecodeResult decoded = ImageDecoder::Decode(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  return decoded.image;
}

// Distinct colours in the picture, counted up to `enough`: a drawn city has many,
// a cleared buffer one.
int Colours(const RgbaImage& image, int enough = 64) {
  std::vector<uint32_t> seen;
  // Looks at one pixel in 97: a 320 by 180 picture has 57600 pixels and gives 594 samples. 97
  // doesn't divide that width, so the samples wander over the columns. An empty picture gives 0.
  for (size_t i = 0; i + 3 < image.pixels.size() && static_cast<int>(seen.size()) < enough; i += 4 * 97) {
    uint32_t c = image.pixels[i] | image.pixels[i + 1] << 8 | image.pixels[i + 2] << 16;
    if (std::find(seen.begin(), seen.end(), c) == seen.end()) seen.push_back(c);
  }
  return static_cast<int>(seen.size());
}

TEST(ScreenshotTest, ScenarioFramesAreDrawnByStepAndByTheCommandLine) {
  if (SkipWithoutGl()) GTEST_SKIP() << "no display (set PC_REQUIRE_GL to require drawing)";
  test::TempFolder folder("pc-shots");
  const fs::path scenario = folder.Path() / "shots.json";
  const fs::path byStep = folder.Path() / "step.png";
  const fs::path byOption = folder.Path() / "option.png";
  test::WriteBytes(scenario, R"({"steps": [
    {"do": "start", "scene": "GamePlay", "seed": 3},
    {"do": "advance", "frames": 20},
    {"do": "screenshot", "file": ")" +
                                 byStep.string() + R"("},
    {"do": "advance", "frames": 20},
    {"do": "expect", "path": "frame", "equals": 40}]})");
  // The option's frame 30 falls between the step's shot at frame 20 and the end at 40, so one run
  // takes both pictures.
  GameRun run = RunGame({"--scenario", scenario.string(), "--width", "320", "--height", "180", "--screenshot",
                         byOption.string(), "--screenshot-frame", "30"},
                        folder.Path() / "err.txt");
  ASSERT_EQ(run.status, 0) << run.err;
  for (const fs::path& file : {byStep, byOption}) {
    SCOPED_TRACE(file.string());
    RgbaImage image = ReadPng(file);
    EXPECT_EQ(image.width, 320);
    EXPECT_EQ(image.height, 180);
    EXPECT_GE(Colours(image), 16) << "a drawn frame, not an empty buffer";
  }
  EXPECT_NE(run.err.find("Saved screenshot " + byStep.string()), std::string::npos) << run.err;
}

TEST(ScreenshotTest, AWindowedRunThatStopsBeforeItsFrameFailsWithOneLine) {
  if (SkipWithoutGl()) GTEST_SKIP() << "no display (set PC_REQUIRE_GL to require drawing)";
  test::TempFolder folder("pc-shots");
  const fs::path shot = folder.Path() / "late.png";
  const struct {
    const char* name;
    std::vector<std::string> stop;
  } cases[] = {
      {"frames", {"--frames", "5"}},
      {"seconds", {"--seconds", "0.1", "--dt", "0.02"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> arguments{"--width",      "320",         "--height",
                                       "180",          "--data-dir",  (folder.Path() / "data").string(),
                                       "--screenshot", shot.string(), "--screenshot-frame",
                                       "200"};
    // Both runs end near frame 5 (0.1 s at 0.02 s a frame is 5 frames), far short of frame 200.
    arguments.insert(arguments.end(), c.stop.begin(), c.stop.end());
    // The child opens err.txt with mode w, so the second run starts it afresh.
    GameRun run = RunGame(arguments, folder.Path() / "err.txt");
    EXPECT_NE(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("Screenshot " + shot.string() + " was not written: the run stopped at frame"),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(fs::exists(shot));
  }
}

}  // namespace
}  // namespace pc
