#pragma once

#include <cstdint>
#include <string>

namespace pc {

// What the command line asks of one run of the game.
struct AppOptions {
  bool headless = false;
  // [Units: s] stop after this much game time; <= 0 runs until quit.
  double seconds = 0.0;
  // Stop after this many frames; <= 0 runs until quit.
  long long frames = 0;
  uint32_t seed = 12345u;
  std::string dataDir;
  // [Units: s] a fixed frame time runs frames back to back (tests, benchmarks);
  // 0 paces frames in real time.
  float fixedFrameTime = 0.0f;
  std::string scene;
};

}  // namespace pc
