#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Object.h"
#include "platform/core/Routine.h"

namespace pc {

class SceneObject;
class SceneNode;
class Collision;
class Collider;

// The hooks a component overrides; the scene only calls the ones a class really
// overrides (see HookMaskOf), so an empty Update costs nothing per frame.
enum HookBits : uint32_t {
  kHookUpdate = 1u << 0,
  kHookFixedUpdate = 1u << 1,
  kHookLateUpdate = 1u << 2,
  kHookAnimatorIK = 1u << 3,
};

// Behaviour attached to a scene object. The engine calls its hooks in the frame
// order of DESIGN.md: Awake when the object first becomes active, OnEnable each
// time it is enabled, Start before its first Update, then Update, FixedUpdate,
// LateUpdate, and the event hooks. All on the main thread.
class Component : public Object {
 public:
  Component() = default;
  ~Component() override;

  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void FixedUpdate() {}
  virtual void LateUpdate() {}
  virtual void OnAnimatorIK(int layerIndex) { (void)layerIndex; }
  virtual void OnCollisionEnter(const Collision& collision) { (void)collision; }
  virtual void OnTriggerEnter(Collider& other) { (void)other; }
  virtual void OnTriggerExit(Collider& other) { (void)other; }
  virtual void OnBecameVisible() {}
  virtual void OnBecameInvisible() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}

  SceneObject& owner() const { return *mOwner; }
  SceneNode& node() const;
  bool enabled() const { return mEnabled; }
  void SetEnabled(bool enabled);
  bool isActiveAndEnabled() const;
  bool started() const { return mStarted; }
  uint32_t hookMask() const { return mHooks; }

  template <class T>
  T* GetComponent() const;
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  template <class T>
  T* GetComponentInParent() const;

  // Starts a routine: it runs at once up to its first wait. Ends with this
  // component, or when its object is deactivated or destroyed.
  RoutineHandle StartRoutine(Routine routine);
  void StopRoutine(const RoutineHandle& handle);
  void StopAllRoutines();

  // Delayed and repeating calls on the scaled clock, named so they can be cancelled.
  void Invoke(std::string name, std::function<void()> call, float delay);
  // First call after `delay`, then every `period` seconds.
  void InvokeRepeating(std::string name, std::function<void()> call, float delay, float period);
  void CancelInvoke();
  void CancelInvoke(std::string_view name);
  bool IsInvoking(std::string_view name) const;
  bool IsInvoking() const;

 private:
  friend class SceneObject;
  friend class Scene;
  SceneObject* mOwner = nullptr;
  uint32_t mHooks = 0;
  bool mEnabled = true;
  bool mAwoken = false;
  bool mStarted = false;
  bool mQueuedForStart = false;  // in its scene's list of components waiting to start
  bool mEnableNotified = false;  // OnEnable called without a matching OnDisable
  bool mDestroying = false;
};

// Which per-frame hooks T overrides, found at compile time from the type of &T::Hook.
template <class T>
constexpr uint32_t HookMaskOf() {
  uint32_t mask = 0;
  if constexpr (!std::is_same_v<decltype(&T::Update), void (Component::*)()>) mask |= kHookUpdate;
  if constexpr (!std::is_same_v<decltype(&T::FixedUpdate), void (Component::*)()>) mask |= kHookFixedUpdate;
  if constexpr (!std::is_same_v<decltype(&T::LateUpdate), void (Component::*)()>) mask |= kHookLateUpdate;
  if constexpr (!std::is_same_v<decltype(&T::OnAnimatorIK), void (Component::*)(int)>)
    mask |= kHookAnimatorIK;
  return mask;
}

}  // namespace pc

#include "platform/core/SceneObject.h"

namespace pc {

template <class T>
T* Component::GetComponent() const {
  return mOwner->GetComponent<T>();
}
template <class T>
T* Component::GetComponentInChildren(bool includeInactive) const {
  return mOwner->GetComponentInChildren<T>(includeInactive);
}
template <class T>
T* Component::GetComponentInParent() const {
  return mOwner->GetComponentInParent<T>();
}

}  // namespace pc
