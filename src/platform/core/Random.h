#pragma once

#include <cstdint>
#include <random>

namespace pc {

// The one engine-wide generator. `--seed` fixes it, so a run repeats exactly.
class Random {
 public:
  static void Seed(uint32_t seed);
  static uint32_t CurrentSeed();
  // [min, max) for integers, as game code expects for picking an index.
  static int Range(int min, int maxExclusive);
  // [min, max] for floats.
  static float Range(float min, float max);
  // [0, 1]
  static float Value();
  static std::mt19937& Engine();
};

}  // namespace pc
