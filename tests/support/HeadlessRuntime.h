#pragma once

#include <functional>
#include <string>

#include "platform/core/Engine.h"
#include "platform/systems/EngineSystems.h"

namespace pc::test {

// A fresh headless runtime with the log captured and the engine's systems
// registered in their fixed order, as the game starts (no input backend: call
// ScriptedInput::Install() to script keys). Build a scene, step frames with a
// fixed dt, then look at what happened.
class HeadlessRuntime {
 public:
  static constexpr float kDt = 0.02f;

  HeadlessRuntime() {
    Log::SetConsoleEnabled(false);
    AddEngineSystems(runtime);
  }
  ~HeadlessRuntime() { Log::SetConsoleEnabled(true); }

  // Registers a scene under `name` and makes it the active one now.
  Scene& Load(const std::string& name, std::function<void(Scene&)> build) {
    runtime.scenes().Register(name, std::move(build));
    runtime.scenes().LoadSceneImmediate(name);
    return *runtime.scenes().activeScene();
  }
  Scene& scene() { return *runtime.scenes().activeScene(); }
  void Frames(int n, float dt = kDt) { runtime.RunFrames(n, dt); }
  void Seconds(float s, float dt = kDt) { runtime.RunSeconds(s, dt); }

  Runtime runtime;
  LogCapture log;
};

}  // namespace pc::test
