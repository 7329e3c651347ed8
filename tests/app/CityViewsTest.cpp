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

// Views of the real city, drawn by the game and measured. They need an OpenGL
// 3.3 context: they skip where there is no display unless PC_REQUIRE_GL is set.
bool SkipWithoutGl() {
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const bool hasDisplay = (display && *display) || (wayland && *wayland);
  return !hasDisplay && !std::getenv("PC_REQUIRE_GL");
}

constexpr int kWidth = 640;
constexpr int kHeight = 360;

struct Shot {
  const char* name;
  float x, z, heading;
};

// Draws each view (chase camera, the car standing there) into `folder`.
int DrawViews(const fs::path& folder, const std::vector<Shot>& shots, std::string& err) {
  std::string steps = R"({"do": "start", "scene": "GamePlay", "seed": 7}, {"do": "advance", "frames": 20})";
  for (const Shot& s : shots) {
    steps += R"(, {"do": "teleport", "position": [)" + std::to_string(s.x) + ", 1, " + std::to_string(s.z) +
             R"(], "heading": )" + std::to_string(s.heading) + R"(}, {"do": "advance", "frames": 20})";
    steps +=
        R"(, {"do": "screenshot", "file": ")" + (folder / (std::string(s.name) + ".png")).string() + R"("})";
  }
  const fs::path scenario = folder / "views.json";
  test::WriteBytes(scenario, "{\"steps\": [" + steps + "]}");
  const fs::path errFile = folder / "err.txt";
  pid_t child = fork();
  if (child == 0) {
    FILE* e = std::freopen(errFile.c_str(), "w", stderr);
    FILE* o = std::freopen("/dev/null", "w", stdout);
    (void)e;
    (void)o;
    const std::string w = std::to_string(kWidth), h = std::to_string(kHeight);
    execl(PC_GAME_PROGRAM, PC_GAME_PROGRAM, "--scenario", scenario.c_str(), "--width", w.c_str(), "--height",
          h.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  err = test::ReadBytes(errFile);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

RgbaImage ReadPng(const fs::path& file) {
  std::string bytes = test::ReadBytes(file);
  return ImageDecoder::Decode(
             std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()))
      .image;
}

// Where a pixel's bytes start, y from the top (the decoded rows run from the bottom up).
size_t Pixel(const RgbaImage& im, int x, int y) {
  return (static_cast<size_t>(im.height - 1 - y) * static_cast<size_t>(im.width) + static_cast<size_t>(x)) *
         4u;
}

// Mean of r + g + b over a box given in fractions of the frame.
double MeanBrightness(const RgbaImage& im, float x0, float y0, float x1, float y1) {
  double sum = 0.0;
  int n = 0;
  for (int y = static_cast<int>(y0 * im.height); y < static_cast<int>(y1 * im.height); ++y)
    for (int x = static_cast<int>(x0 * im.width); x < static_cast<int>(x1 * im.width); ++x) {
      const size_t i = Pixel(im, x, y);
      sum += im.pixels[i] + im.pixels[i + 1] + im.pixels[i + 2];
      ++n;
    }
  return n ? sum / n : 0.0;
}

// The longest run of pixels of exactly one colour along a row, between two fractions of the width.
int LongestFlatRun(const RgbaImage& im, int y, float x0, float x1) {
  int best = 0, run = 0;
  uint32_t last = 0xffffffffu;
  for (int x = static_cast<int>(x0 * im.width); x < static_cast<int>(x1 * im.width); ++x) {
    const size_t i = Pixel(im, x, y);
    const uint32_t c = im.pixels[i] | im.pixels[i + 1] << 8 | im.pixels[i + 2] << 16;
    run = c == last ? run + 1 : 1;
    last = c;
    best = std::max(best, run);
  }
  return best;
}

TEST(CityViewsTest, TheTunnelIsDarkInsideAndTheHorizonIsNotABandOfOneColour) {
  if (SkipWithoutGl()) GTEST_SKIP() << "no display (set PC_REQUIRE_GL to require drawing)";
  test::TempFolder folder("pc-views");
  std::string err;
  ASSERT_EQ(
      DrawViews(
          folder.Path(),
          {{"quay", 432.0f, -40.0f, 0.0f}, {"street", 0.0f, 250.0f, 0.0f}, {"tunnel", 0.0f, 318.0f, 0.0f}},
          err),
      0)
      << err;
  const RgbaImage street = ReadPng(folder.Path() / "street.png");
  const RgbaImage tunnel = ReadPng(folder.Path() / "tunnel.png");
  const RgbaImage quay = ReadPng(folder.Path() / "quay.png");
  for (const RgbaImage* im : {&street, &tunnel, &quay}) {
    ASSERT_EQ(im->width, kWidth);
    ASSERT_EQ(im->height, kHeight);
  }

  // The lower half of the view (road, kerbs and walls; the interface is the same
  // in both): in the sun on the way to the tunnel, and halfway through it.
  const double outside = MeanBrightness(street, 0.0f, 0.55f, 1.0f, 1.0f);
  const double inside = MeanBrightness(tunnel, 0.0f, 0.55f, 1.0f, 1.0f);
  EXPECT_LT(inside, outside * 0.5) << inside << " inside vs " << outside << " outside";

  // Out over the quay, right of the city's far blocks, the horizon is open: along
  // every row near it the sea, the far land, the hills and the haze change colour.
  const int band0 = static_cast<int>(0.32f * kHeight), band1 = static_cast<int>(0.34f * kHeight);
  int worst = 0, worstRow = 0;
  for (int y = band0; y < band1; ++y) {
    const int run = LongestFlatRun(quay, y, 0.42f, 0.88f);
    if (run > worst) worst = run, worstRow = y;
  }
  EXPECT_LT(worst, static_cast<int>(0.46f * kWidth * 0.2f)) << "row " << worstRow;
}

}  // namespace
}  // namespace pc
