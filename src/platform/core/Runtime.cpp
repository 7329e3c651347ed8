#include "platform/core/Runtime.h"

#include <algorithm>
#include <cassert>

#include "platform/core/Scene.h"
#include "platform/core/Time.h"

namespace pc {

namespace {
Runtime* gCurrent = nullptr;
}  // namespace

Runtime::Runtime() {
  assert(!gCurrent && "one runtime at a time");
  gCurrent = this;
  Time::Get() = Time::State{};
}

Runtime::~Runtime() {
  // Scenes go first: their components may still talk to the systems as they are destroyed.
  mScenes.UnloadAll();
  mScheduler.Clear();
  while (!mSystems.empty()) mSystems.pop_back();
  gCurrent = nullptr;
}

Runtime& Runtime::Get() {
  assert(gCurrent && "no runtime");
  return *gCurrent;
}

bool Runtime::Exists() {
  return gCurrent != nullptr;
}

template <class Fn>
void Runtime::ForEachSystem(Fn&& fn) {
  // By index: a system added from inside another's phase joins the walk.
  for (size_t i = 0; i < mSystems.size(); ++i) fn(*mSystems[i]);
}

template <class Fn>
void Runtime::ForEachRunningScene(Fn&& fn) {
  if (Scene* s = mScenes.activeScene()) fn(*s);
  Scene& persistent = mScenes.persistentScene();
  if (persistent.awake()) fn(persistent);
}

void Runtime::Step(float realDt) {
  Frame(realDt);
}

void Runtime::RunFrames(int frames, float dt) {
  for (int i = 0; i < frames; ++i) Frame(dt);
}

void Runtime::RunSeconds(float seconds, float dt) {
  int frames = static_cast<int>(seconds / dt + 0.5f);
  RunFrames(frames, dt);
}

// One frame, in the order every part of the game relies on.
void Runtime::Frame(float realDt) {
  Time::State& time = Time::Get();

  // 1. Clocks, then the start of the frame: input is polled, voices move on by real time.
  realDt = std::max(realDt, 0.0f);
  time.unscaledDeltaTime = realDt;
  time.deltaTime = std::min(realDt, time.maximumDeltaTime) * time.timeScale;
  time.time += time.deltaTime;
  time.unscaledTime += realDt;
  ++time.frameCount;
  ForEachSystem([](EngineSystem& sys) { sys.OnStartOfFrame(); });

  // 2. Start for components that have not started.
  ForEachRunningScene([](Scene& s) { s.RunStarts(); });

  // 3. Fixed steps on the scaled accumulator: FixedUpdate, one physics step, its callbacks.
  //    Inside, deltaTime() and time() read the fixed clock (see Runtime::Step).
  time.accumulator += time.deltaTime;
  while (time.timeScale > 0.0f && time.accumulator + 1e-9 >= time.fixedDeltaTime) {
    time.accumulator -= time.fixedDeltaTime;
    time.fixedTime += time.fixedDeltaTime;
    time.inFixed = true;
    ForEachRunningScene([](Scene& s) { s.RunFixedUpdate(); });
    ForEachSystem([&](EngineSystem& sys) { sys.OnFixedStep(time.fixedDeltaTime); });
    time.inFixed = false;
  }
  if (time.accumulator < 0.0) time.accumulator = 0.0;

  // 4. Update.
  ForEachRunningScene([](Scene& s) { s.RunUpdate(); });

  // 5. Due delayed and repeating calls; routines waiting for seconds, a frame or a condition.
  mScheduler.RunDue();

  // 6. LateUpdate, then the late frame (the animation pass) with its IK callbacks.
  ForEachRunningScene([](Scene& s) { s.RunLateUpdate(); });
  ForEachSystem([](EngineSystem& sys) { sys.OnLateFrame(); });
  ForEachRunningScene([](Scene& s) { s.RunAnimatorIK(); });

  // 7. Render: visibility and drawing, the frame's sound mix.
  ForEachSystem([](EngineSystem& sys) { sys.OnRender(); });

  // 8. End-of-frame routines, deferred destruction, a due scene switch.
  mScheduler.RunEndOfFrame();
  ForEachRunningScene([](Scene& s) { s.ProcessDestroys(); });
  mScenes.ProcessSceneChanges();
}

}  // namespace pc
