// Crashes into traffic, as the player sees them: sparks fly where the police car
// hits a lorry, and the damaged lorry smokes from its cab, above its body.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/net/ImageDecoder.h"
#include "support/RequireGl.h"
#include "support/TempFolder.h"

namespace pc {
namespace {

namespace fs = std::filesystem;

int RunGame(const std::vector<std::string>& arguments, const fs::path& errFile) {
  pid_t child = fork();
  if (child == 0) {
    FILE* err = std::freopen(errFile.c_str(), "w", stderr);
    FILE* out = std::freopen("/dev/null", "w", stdout);
    (void)err;
    (void)out;
    std::vector<char*> argv{const_cast<char*>(PC_GAME_PROGRAM)};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(PC_GAME_PROGRAM, argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

RgbaImage ReadPng(const fs::path& file) {
  std::string bytes = test::ReadBytes(file);
  return ImageDecoder::Decode(
             std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()))
      .image;
}

// Pixels in the region (fractions of the picture, y from the top) that `match`.
template <class Match>
int Count(const RgbaImage& image, float x0, float x1, float y0, float y1, Match match) {
  int n = 0;
  for (int y = static_cast<int>(y0 * image.height); y < static_cast<int>(y1 * image.height); ++y)
    for (int x = static_cast<int>(x0 * image.width); x < static_cast<int>(x1 * image.width); ++x) {
      const uint8_t* p = &image.pixels[(static_cast<size_t>(y) * image.width + x) * 4];
      n += match(p[0], p[1], p[2]);
    }
  return n;
}

// Hot yellow flecks.
bool Spark(int r, int g, int b) {
  return r > 215 && g > 170 && b < 160 && r - b > 80;
}
// Light, colourless puffs.
bool Smoke(int r, int g, int b) {
  return std::min({r, g, b}) > 185 && std::max({r, g, b}) - std::min({r, g, b}) < 20;
}

TEST(CrashScreenshotTest, ARamThrowsSparksAndTheDamagedLorrySmokesAboveItsBody) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) PC_NO_GL_WINDOW("no display to draw in");
  test::TempFolder folder("pc-crash-shots");
  const fs::path scenario = folder.Path() / "crash.json";
  const fs::path sparks = folder.Path() / "sparks.png";
  const fs::path smoke = folder.Path() / "smoke.png";
  // The police car runs into the back of the city's lorry at 108 km/h, then
  // again at 144 km/h: its health falls to about 0.6 and it smokes.
  test::WriteBytes(scenario, R"({"steps": [
    {"do": "start", "scene": "GamePlay", "seed": 3},
    {"do": "advance", "seconds": 2},
    {"do": "ram", "vehicle": "Lorry", "speed": 30},
    {"do": "advance", "seconds": 0.4},
    {"do": "screenshot", "file": ")" +
                                 sparks.string() + R"("},
    {"do": "expect", "path": "traffic.vehicles.22.IsOnRoad", "equals": false},
    {"do": "advance", "seconds": 0.6},
    {"do": "ram", "vehicle": 22, "speed": 40},
    {"do": "advance", "seconds": 5},
    {"do": "expect", "path": "traffic.vehicles.22.VehicleHealth", "atMost": 0.75},
    {"do": "expect", "path": "traffic.vehicles.22.smoking", "equals": true},
    {"do": "screenshot", "file": ")" +
                                 smoke.string() + R"("}]})");
  const int status = RunGame({"--scenario", scenario.string(), "--width", "640", "--height", "360"},
                             folder.Path() / "err.txt");
  ASSERT_EQ(status, 0) << test::ReadBytes(folder.Path() / "err.txt");

  const RgbaImage hit = ReadPng(sparks);
  ASSERT_EQ(hit.width, 640);
  // Around the two cars, in the middle of the picture.
  const int sparkPixels = Count(hit, 0.3f, 0.7f, 0.35f, 0.8f, Spark);
  // Over the lorry's cargo box, where the smoke from its cab rises into view.
  const int smokeBefore = Count(hit, 0.35f, 0.65f, 0.0f, 0.13f, Smoke);
  const int smokeAfter = Count(ReadPng(smoke), 0.35f, 0.65f, 0.0f, 0.13f, Smoke);
  std::printf(
      "[ figures  ] spark pixels after the ram: %d; smoke pixels over the lorry: %d, before it smoked (after "
      "the first ram) %d\n",
      sparkPixels, smokeAfter, smokeBefore);
  EXPECT_GE(sparkPixels, 40);
  EXPECT_GE(smokeAfter, 80) << "a plume over the lorry";
}

}  // namespace
}  // namespace pc
