/*
 * Holds one lazily built generator that every draw advances, so results depend on the seed and on
 * the order of all draws.
 */
#include "platform/core/Random.h"

namespace pc {

namespace {
struct RandomState {
  uint32_t seed = 12345u;
  std::mt19937 engine{12345u};
};
RandomState& State() {
  static RandomState state;
  return state;
}
}  // namespace

void Random::Seed(uint32_t seed) {
  State().seed = seed;
  State().engine.seed(seed);
}

uint32_t Random::CurrentSeed() {
  return State().seed;
}

int Random::Range(int min, int maxExclusive) {
  if (maxExclusive <= min) return min;
  // The distribution includes both ends, hence the - 1: Range(0, 3) yields 0, 1 or 2. An empty
  // range returned above without using up a draw.
  std::uniform_int_distribution<int> dist(min, maxExclusive - 1);
  return dist(State().engine);
}

float Random::Range(float min, float max) {
  if (max <= min) return min;
  std::uniform_real_distribution<float> dist(min, max);
  return dist(State().engine);
}

float Random::Value() {
  return Range(0.0f, 1.0f);
}

std::mt19937& Random::Engine() {
  return State().engine;
}

}  // namespace pc
