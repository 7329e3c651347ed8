#pragma once

namespace pc {

// The game clocks. deltaTime and time are scaled by timeScale; a time scale of
// 0 (pause, quit dialog) stops fixed steps, delayed calls and routine waits.
// Inside FixedUpdate, deltaTime reads fixedDeltaTime and time reads the fixed clock.
class Time {
 public:
  // [Units: s] scaled frame time.
  static float deltaTime();
  static float unscaledDeltaTime();
  // [Units: s] physics step, 0.02 by default.
  static float fixedDeltaTime();
  static void SetFixedDeltaTime(float seconds);
  // [Limit: >= 0]
  static float timeScale();
  static void SetTimeScale(float scale);
  // [Units: s] scaled time since the runtime started.
  static double time();
  static double unscaledTime();
  static double fixedTime();
  static long long frameCount();
  // [Units: s] cap on one frame's scaled time, so a hitch runs a bounded number of fixed steps.
  static float maximumDeltaTime();
  static bool inFixedTimeStep();

 private:
  friend class Runtime;
  struct State {
    float deltaTime = 0.0f;
    float unscaledDeltaTime = 0.0f;
    float fixedDeltaTime = 0.02f;
    float timeScale = 1.0f;
    double time = 0.0;
    double unscaledTime = 0.0;
    double fixedTime = 0.0;
    double accumulator = 0.0;
    long long frameCount = 0;
    float maximumDeltaTime = 1.0f / 3.0f;
    bool inFixed = false;
  };
  static State& Get();
};

}  // namespace pc
