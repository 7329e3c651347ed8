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
  // Windowed runs: size of the window, and an optional screenshot after a number of frames.
  int width = 1280;
  int height = 720;
  std::string screenshot;
  long long screenshotFrame = 120;
  // The player's car drives itself (the headless default; `--demo` in a window).
  bool demo = false;
  // The drive report's picture of the city and the route (a PNG); empty draws none.
  std::string report;
  // "low", "medium", "high" or 1..3; empty keeps the default.
  std::string graphicsTier;
  // Writes the drive to this file as a scenario that replays it; empty records nothing.
  std::string record;
};

}  // namespace pc
