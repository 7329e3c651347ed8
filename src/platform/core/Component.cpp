/*
 * Switches a component on and off with the matching hooks, and ties its routines and delayed calls
 * to it. SetEnabled calls Awake, OnEnable and OnDisable itself when the scene is awake and the
 * object active; the routine and invoke methods pass this component to the runtime's scheduler.
 */
#include "platform/core/Component.h"

#include "platform/core/Runtime.h"
#include "platform/core/Scene.h"
#include "platform/core/Time.h"

namespace pc {

Component::~Component() = default;

SceneNode& Component::node() const {
  return mOwner->node();
}

bool Component::isActiveAndEnabled() const {
  return mEnabled && mOwner && mOwner->activeInHierarchy();
}

void Component::SetEnabled(bool enabled) {
  if (mEnabled == enabled) return;
  mEnabled = enabled;
  Scene* scene = mOwner ? mOwner->scene() : nullptr;
  // In these cases only the flag changes and no hook runs.
  if (!scene || !scene->awake() || !mOwner->activeInHierarchy() || mDestroying) return;
  if (enabled) {
    if (!mAwoken) {
      // Set before the call, so an Awake that toggles the component does not run a second time.
      mAwoken = true;
      Awake();
    }
    // Awake may have disabled the component again, or already led to OnEnable through a nested
    // call.
    if (!mEnableNotified && mEnabled) {
      mEnableNotified = true;
      OnEnable();
    }
    scene->QueueStart(this);
  } else if (mEnableNotified) {
    mEnableNotified = false;
    OnDisable();
  }
}

RoutineHandle Component::StartRoutine(Routine routine) {
  return Runtime::Get().scheduler().Start(*this, std::move(routine));
}

void Component::StopRoutine(const RoutineHandle& handle) {
  Runtime::Get().scheduler().Stop(handle);
}

void Component::StopAllRoutines() {
  Runtime::Get().scheduler().StopAll(*this);
}

void Component::Invoke(std::string name, std::function<void()> call, float delay) {
  // The delay becomes a point on the clock here; -1 fills the place where InvokeRepeating passes
  // its period.
  Runtime::Get().scheduler().Invoke(*this, std::move(name), std::move(call), Time::time() + delay, -1.0f);
}

void Component::InvokeRepeating(std::string name, std::function<void()> call, float delay, float period) {
  Runtime::Get().scheduler().Invoke(*this, std::move(name), std::move(call), Time::time() + delay, period);
}

void Component::CancelInvoke() {
  Runtime::Get().scheduler().CancelInvoke(*this);
}

void Component::CancelInvoke(std::string_view name) {
  Runtime::Get().scheduler().CancelInvoke(*this, name);
}

bool Component::IsInvoking(std::string_view name) const {
  return Runtime::Get().scheduler().IsInvoking(*this, name);
}

bool Component::IsInvoking() const {
  return Runtime::Get().scheduler().IsInvoking(*this);
}

}  // namespace pc
