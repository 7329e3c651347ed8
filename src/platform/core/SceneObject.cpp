/*
 * Tracks whether an object is effectively active and drives its components' hooks from that.
 * SetActive and OnParentChanged compare the effective state before and after a change, and
 * PropagateActivation carries a difference down the subtree. Components added to an awake scene
 * are woken at once by AttachComponent; otherwise WakeSelf does it later. The flags mAwoken and
 * mEnableNotified keep Awake to a single run and pair OnEnable with OnDisable on these paths.
 */
#include "platform/core/SceneObject.h"

#include "platform/core/Layers.h"
#include "platform/core/Runtime.h"
#include "platform/core/Scene.h"

namespace pc {

SceneObject::SceneObject(Scene* scene, std::string name)
    : mScene(scene), mName(std::move(name)), mNode(*this) {}

SceneObject::~SceneObject() = default;

void SceneObject::SetLayer(int layer) {
  // An index outside the valid range is ignored and the old layer stays.
  if (layer >= 0 && layer < Layers::kCount) mLayer = layer;
}

bool SceneObject::SetLayer(std::string_view layerName) {
  int layer = Layers::NameToLayer(layerName);
  if (layer < 0) return false;
  mLayer = layer;
  return true;
}

void SceneObject::SetLayerRecursively(int layer) {
  SetLayer(layer);
  for (SceneNode* c : mNode.children()) c->owner().SetLayerRecursively(layer);
}

bool SceneObject::activeInHierarchy() const {
  for (const SceneNode* n = &mNode; n; n = n->parent())
    if (!n->owner().mActive) return false;
  return true;
}

void SceneObject::SetActive(bool active) {
  if (mActive == active) return;
  bool was = activeInHierarchy();
  mActive = active;
  bool now = activeInHierarchy();
  // Under an inactive parent the effective state is false both before and after, so only the flag
  // changes and no hook runs.
  if (was != now) PropagateActivation(now);
}

SceneObject* SceneObject::parentObject() const {
  return mNode.parent() ? &mNode.parent()->owner() : nullptr;
}

SceneObject& SceneObject::rootObject() {
  return mNode.root().owner();
}

void SceneObject::OnParentChanged(bool wasActiveInHierarchy) {
  bool now = activeInHierarchy();
  if (now != wasActiveInHierarchy) PropagateActivation(now);
}

void SceneObject::AttachComponent(Component* c, uint32_t hooks) {
  c->mOwner = this;
  c->mHooks = hooks;
  if (!mScene) return;
  // Registered even when the scene is not awake yet; only the waking below depends on that.
  mScene->Register(c, hooks);
  if (mScene->awake() && !mScene->mSuspendWake && activeInHierarchy() && !mDestroying) {
    // Set before the call so that a nested wake triggered from inside Awake cannot run it again.
    c->mAwoken = true;
    c->Awake();
    // Checked after Awake, which may have disabled or destroyed the component or already caused
    // its OnEnable.
    if (c->mEnabled && !c->mDestroying && !c->mEnableNotified) {
      c->mEnableNotified = true;
      c->OnEnable();
    }
    mScene->QueueStart(c);
  }
}

void SceneObject::WakeSelf() {
  if (!mScene || !mScene->awake() || mDestroying) return;
  // The size is read again on each pass, so components added by a hook are reached too.
  for (size_t i = 0; i < mComponents.size(); ++i) {
    Component* c = mComponents[i].get();
    if (c->mDestroying) continue;
    if (!c->mAwoken) {
      c->mAwoken = true;
      c->Awake();
    }
    if (c->mEnabled && !c->mEnableNotified) {
      c->mEnableNotified = true;
      c->OnEnable();
    }
    mScene->QueueStart(c);
  }
}

void SceneObject::PropagateActivation(bool nowActive) {
  if (!mScene || !mScene->awake() || mDestroying) return;
  if (nowActive && !mActive) return;
  // Hooks may add components or children; walk by index and over a copy.
  if (nowActive) {
    WakeSelf();
  } else {
    for (size_t i = 0; i < mComponents.size(); ++i) {
      Component* c = mComponents[i].get();
      if (c->mDestroying) continue;
      if (c->mEnableNotified) {
        c->mEnableNotified = false;
        c->OnDisable();
      }
      // Deactivation ends the component's routines for good; reactivating the object does not
      // resume them.
      if (Runtime::Exists()) Runtime::Get().scheduler().StopAll(*c);
    }
  }
  std::vector<SceneNode*> children = mNode.children();
  for (SceneNode* child : children) {
    SceneObject& o = child->owner();
    // A child switched off itself was inactive before and stays so, hence its whole branch is
    // skipped.
    if (o.mActive) o.PropagateActivation(nowActive);
  }
}

}  // namespace pc
