#pragma once

#include <memory>
#include <vector>

#include "platform/core/SceneManager.h"
#include "platform/core/Scheduler.h"

namespace pc {

class Scene;

// An engine facility that takes part in the frame (physics, input, animation,
// rendering). The runtime calls it at its fixed places in the frame.
class EngineSystem {
 public:
  virtual ~EngineSystem() = default;
  // Frame step 1, after the clocks advanced.
  virtual void PollInput() {}
  // Frame step 3, once per fixed step after every FixedUpdate: step the world
  // and raise its collision and trigger callbacks. [Units: s]
  virtual void PhysicsStep(float dt) { (void)dt; }
  // Frame step 6, after LateUpdate.
  virtual void AnimationPass() {}
  // Frame step 7: visibility events, then drawing (headless: visibility only).
  virtual void RenderPass() {}
  // Called before a scene's objects are destroyed at a scene change.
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

  template <class T, class... Args>
  T& AddSystem(Args&&... args) {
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
