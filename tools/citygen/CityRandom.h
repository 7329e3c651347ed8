#pragma once

#include <cstdint>

namespace pc {

// The map tool's own random numbers: a fixed algorithm (SplitMix64) whose
// sequence does not depend on the standard library, so the same seed lays out
// the same city on every machine.
class CityRandom {
 public:
  explicit CityRandom(uint64_t seed) : mState(seed) {}

  uint64_t Next() {
    uint64_t z = (mState += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // [0, 1)
  double Unit() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }
  // [lo, hi)
  float Range(float lo, float hi) { return lo + static_cast<float>(Unit()) * (hi - lo); }
  // lo .. hi - 1 [Limit: hi > lo]
  int Int(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<uint64_t>(hi - lo)); }
  bool Chance(double p) { return Unit() < p; }

 private:
  uint64_t mState;
};

}  // namespace pc
