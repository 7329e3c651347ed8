#pragma once

#include <memory>
#include <typeinfo>
#include <vector>

#include "platform/core/SceneManager.h"
#include "platform/core/Scheduler.h"

namespace pc {

class Scene;

// An engine facility that takes part in the frame (input, audio, interface,
// physics, rendering). Each hook is named after the frame phase the runtime
// calls it in (Runtime::Frame, steps 1 to 8); a system overrides the phases it
// works in. Within one phase the systems run in the order they were added,
// which is the order AddEngineSystems writes (platform/systems/EngineSystems.h).
class EngineSystem {
 public:
  virtual ~EngineSystem() = default;
  // Step 1, start of the frame: the clocks have advanced, nothing of the game
  // has run yet (input is polled here).
  virtual void OnStartOfFrame() {}
  // Step 3, once per fixed step, after every FixedUpdate of that step: step the
  // world and raise its collision and trigger callbacks. `dt` is
  // Time::fixedDeltaTime(). [Units: s]
  virtual void OnFixedStep(float dt) { (void)dt; }
  // Step 6, late in the frame: after LateUpdate, before the IK callbacks (the
  // animation pass).
  virtual void OnLateFrame() {}
  // Step 7, render: what the frame shows and sounds like goes out (visibility
  // events and drawing; headless: visibility only).
  virtual void OnRender() {}
  // Not a phase: called before a scene's objects are destroyed at a scene change.
  virtual void OnSceneUnloading(Scene& scene) { (void)scene; }
};

// The engine's main loop and the owner of everything global: clocks, scenes,
// scheduler and systems. One runtime exists at a time (tests make a fresh one).
class Runtime {
 public:
  Runtime();
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  static Runtime& Get();
  static bool Exists();

  SceneManager& scenes() { return mScenes; }
  Scheduler& scheduler() { return mScheduler; }

  // Installs a fresh T. The systems are added once, at start-up, in their fixed
  // order (AddEngineSystems); a T the runtime already has is replaced in its
  // place, so the order stays that one (tests install a fresh AudioSystem or
  // OsSystem this way). The old one is destroyed before the new one is made.
  // Not from inside a frame.
  template <class T, class... Args>
  T& AddSystem(Args&&... args) {
    for (auto& s : mSystems) {
      if (!s) continue;
      const EngineSystem& existing = *s;
      if (typeid(existing) == typeid(T)) {
        s.reset();
        s = std::make_unique<T>(std::forward<Args>(args)...);
        return static_cast<T&>(*s);
      }
    }
    auto owned = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *owned;
    mSystems.push_back(std::move(owned));
    return ref;
  }
  template <class T>
  T* GetSystem() const {
    for (const auto& s : mSystems)
      if (T* t = dynamic_cast<T*>(s.get())) return t;
    return nullptr;
  }
  const std::vector<std::unique_ptr<EngineSystem>>& systems() const { return mSystems; }

  // One frame of `realDt` seconds, in the order written in Frame().
  //
  // Clocks within a fixed step (FixedUpdate, OnFixedStep and the collision and
  // trigger callbacks it raises): Time::deltaTime() reads fixedDeltaTime and
  // Time::time() the fixed clock (fixedTime); unscaledDeltaTime() stays the
  // frame's real time. Everywhere else in the frame deltaTime() is the frame's
  // scaled time, min(realDt, maximumDeltaTime) × timeScale.
  void Step(float realDt);
  void RunFrames(int frames, float dt);
  void RunSeconds(float seconds, float dt);

  void RequestQuit() { mQuitRequested = true; }
  bool quitRequested() const { return mQuitRequested; }

 private:
  friend class SceneManager;
  void Frame(float realDt);
  template <class Fn>
  void ForEachRunningScene(Fn&& fn);
  template <class Fn>
  void ForEachSystem(Fn&& fn);

  SceneManager mScenes;
  Scheduler mScheduler;
  std::vector<std::unique_ptr<EngineSystem>> mSystems;
  bool mQuitRequested = false;
};

}  // namespace pc
