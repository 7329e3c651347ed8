/*
 * Owns a scene's objects and drives their components from waking to destruction. Wake, or Adopt
 * for a component already awake, queues it for RunStarts, and the per-frame passes then call only
 * components that have started and are active. Destruction has two stages: QueueDestroy marks and
 * queues, and ProcessDestroys later runs the callbacks and frees the memory. The call lists hold
 * raw pointers, so a component has to leave them before it is freed or moved to another scene.
 */
#include "platform/core/Scene.h"

#include <algorithm>
#include <unordered_set>

#include "platform/core/Runtime.h"

namespace pc {

namespace {

// Depth first, each parent ahead of its children.
void CollectSubtree(SceneObject& obj, std::vector<SceneObject*>& out) {
  out.push_back(&obj);
  for (SceneNode* c : obj.node().children()) CollectSubtree(c->owner(), out);
}

void RemoveDead(std::vector<Component*>& list, const std::unordered_set<Component*>& dead) {
  std::erase_if(list, [&](Component* c) { return dead.count(c) > 0; });
}

}  // namespace

Scene::Scene(std::string name) : mName(std::move(name)) {}

Scene::~Scene() {
  // Unlink nodes first so no node refers to a freed parent or child.
  for (auto& o : mObjects) {
    o->mNode.mChildren.clear();
    o->mNode.mParent = nullptr;
  }
  mObjects.clear();
}

SceneObject& Scene::CreateObject(std::string name, SceneNode* parent) {
  // Objects are held by pointer, so references to them stay valid when the vector grows.
  mObjects.push_back(std::make_unique<SceneObject>(this, std::move(name)));
  SceneObject& obj = *mObjects.back();
  if (parent) {
    obj.mNode.mParent = parent;
    parent->mChildren.push_back(&obj.mNode);
  }
  return obj;
}

std::vector<SceneObject*> Scene::Objects() const {
  std::vector<SceneObject*> out;
  out.reserve(mObjects.size());
  for (const auto& o : mObjects) out.push_back(o.get());
  return out;
}

std::vector<SceneObject*> Scene::RootObjects() const {
  std::vector<SceneObject*> out;
  for (const auto& o : mObjects)
    if (!o->node().parent()) out.push_back(o.get());
  return out;
}

SceneObject* Scene::Find(std::string_view name) const {
  for (const auto& o : mObjects)
    if (!o->destroying() && o->name() == name) return o.get();
  return nullptr;
}

void Scene::Register(Component* c, uint32_t hooks) {
  if (hooks & kHookUpdate) mUpdate.push_back(c);
  if (hooks & kHookFixedUpdate) mFixedUpdate.push_back(c);
  if (hooks & kHookLateUpdate) mLateUpdate.push_back(c);
  if (hooks & kHookAnimatorIK) mAnimatorIK.push_back(c);
}

void Scene::Wake() {
  // Set before any callback runs, so the scene already counts as awake for whatever an Awake
  // creates.
  mAwake = true;
  // Walks a snapshot, because an Awake may create objects and reallocate mObjects. Components are
  // walked by index for the same reason.
  std::vector<SceneObject*> objects = Objects();
  for (SceneObject* o : objects) {
    if (!o->alive() || o->destroying() || !o->activeInHierarchy()) continue;
    for (size_t i = 0; i < o->mComponents.size(); ++i) {
      Component* c = o->mComponents[i].get();
      if (c->mDestroying) continue;
      if (!c->mAwoken) {
        // Flags are set before their callbacks so that a nested wake cannot call them twice.
        // mDestroying is tested again afterwards because Awake may have destroyed the component.
        c->mAwoken = true;
        c->Awake();
      }
      if (c->mEnabled && !c->mEnableNotified && !c->mDestroying) {
        c->mEnableNotified = true;
        c->OnEnable();
      }
      QueueStart(c);
    }
  }
}

void Scene::QueueStart(Component* c) {
  if (c->mStarted || c->mQueuedForStart) return;
  c->mQueuedForStart = true;
  mPendingStart.push_back(c);
}

void Scene::RunStarts() {
  if (mPendingStart.empty()) return;
  std::vector<Component*> pending;
  // Taking the whole list first means that a component queued during this pass, including a
  // disabled one put back below, waits for the next call instead of prolonging the loop.
  pending.swap(mPendingStart);
  for (Component* c : pending) {
    // Must be cleared before QueueStart below, which ignores components still flagged as queued.
    c->mQueuedForStart = false;
    if (c->mStarted || c->mDestroying) continue;
    if (!c->isActiveAndEnabled()) {
      QueueStart(c);  // starts when it is first enabled
      continue;
    }
    c->mStarted = true;
    c->Start();
  }
}

// The size is read on each step because a hook may add components and reallocate the list. A newly
// created one may be reached in the same pass but is skipped until RunStarts has started it.
// Destroying during a pass only sets a mark, so it does not shift the list.
#define PC_RUN_HOOK(list, call)                                               \
  for (size_t i = 0; i < list.size(); ++i) {                                  \
    Component* c = list[i];                                                   \
    if (c->mDestroying || !c->mStarted || !c->isActiveAndEnabled()) continue; \
    c->call;                                                                  \
  }

void Scene::RunUpdate() {
  PC_RUN_HOOK(mUpdate, Update())
}
void Scene::RunFixedUpdate() {
  PC_RUN_HOOK(mFixedUpdate, FixedUpdate())
}
void Scene::RunLateUpdate() {
  PC_RUN_HOOK(mLateUpdate, LateUpdate())
}
void Scene::RunAnimatorIK() {
  PC_RUN_HOOK(mAnimatorIK, OnAnimatorIK(0))
}

#undef PC_RUN_HOOK

void Scene::QueueDestroy(SceneObject& obj) {
  if (obj.mDestroying) return;
  std::vector<SceneObject*> subtree;
  CollectSubtree(obj, subtree);
  // The whole subtree is marked at once, so hooks and Find skip it for the rest of the frame, but
  // only its top object is queued.
  for (SceneObject* o : subtree) {
    o->mDestroying = true;
    for (auto& c : o->mComponents) c->mDestroying = true;
  }
  mDestroyQueue.emplace_back(obj);
}

void Scene::QueueDestroy(Component& c) {
  if (c.mDestroying) return;
  c.mDestroying = true;
  mComponentDestroyQueue.emplace_back(c);
}

bool Scene::ProcessDestroys() {
  // Each round swaps the queues out, so requests made by callbacks land in fresh ones and are
  // handled in the next round. The cap of 64 stops callbacks that keep queuing more; what remains
  // stays queued for the next call.
  bool any = false;
  // OnDestroy may destroy more; go until nothing is queued.
  for (int round = 0; round < 64 && (!mDestroyQueue.empty() || !mComponentDestroyQueue.empty()); ++round) {
    any = true;
    std::vector<Ref<SceneObject>> objects;
    objects.swap(mDestroyQueue);
    std::vector<Ref<Component>> comps;
    comps.swap(mComponentDestroyQueue);

    std::vector<SceneObject*> doomed;
    for (auto& r : objects)
      if (r) CollectSubtree(*r, doomed);
    std::unordered_set<Component*> deadComps;
    Scheduler* scheduler = Runtime::Exists() ? &Runtime::Get().scheduler() : nullptr;

    // Callbacks are paired: OnDisable runs only after an OnEnable, OnDestroy only after an Awake.
    // Scheduled work is cancelled last, so anything the callbacks schedule for this component goes
    // too.
    auto finish = [&](Component* c) {
      if (c->mEnableNotified) {
        c->mEnableNotified = false;
        c->OnDisable();
      }
      if (c->mAwoken) c->OnDestroy();
      if (scheduler) {
        scheduler->StopAll(*c);
        scheduler->CancelInvoke(*c);
      }
      deadComps.insert(c);
    };
    for (auto& r : comps)
      if (r) finish(r.get());
    for (SceneObject* o : doomed)
      for (size_t i = 0; i < o->mComponents.size(); ++i) finish(o->mComponents[i].get());

    // All callbacks have run and nothing is freed yet; the raw pointers must leave the lists
    // before the memory goes.
    RemoveDead(mUpdate, deadComps);
    RemoveDead(mFixedUpdate, deadComps);
    RemoveDead(mLateUpdate, deadComps);
    RemoveDead(mAnimatorIK, deadComps);
    RemoveDead(mPendingStart, deadComps);

    for (auto& r : comps) {
      Component* c = r.get();
      if (!c) continue;
      auto& list = c->mOwner->mComponents;
      std::erase_if(list, [c](const std::unique_ptr<Component>& p) { return p.get() == c; });
    }
    std::unordered_set<SceneObject*> doomedSet(doomed.begin(), doomed.end());
    for (SceneObject* o : doomed) {
      SceneNode* parent = o->mNode.mParent;
      // Only the top of a doomed subtree can have a surviving parent, whose child list must not
      // keep a freed node. Links between doomed nodes are simply cleared below, since both ends
      // go.
      if (parent && !doomedSet.count(&parent->owner())) o->mNode.DetachFromParent();
    }
    for (SceneObject* o : doomed) {
      o->mNode.mChildren.clear();
      o->mNode.mParent = nullptr;
    }
    std::erase_if(mObjects,
                  [&](const std::unique_ptr<SceneObject>& p) { return doomedSet.count(p.get()) > 0; });
  }
  return any;
}

void Scene::DestroyAll() {
  // Queuing the roots is enough, because QueueDestroy marks their descendants and ProcessDestroys
  // collects them.
  for (auto& o : mObjects)
    if (!o->node().parent()) QueueDestroy(*o);
  ProcessDestroys();
}

// Hands one object to the caller without running any callback; null if this scene does not own it.
// Children are separate entries in mObjects and are not moved along.
std::unique_ptr<SceneObject> Scene::Release(SceneObject& obj) {
  for (auto it = mObjects.begin(); it != mObjects.end(); ++it) {
    if (it->get() != &obj) continue;
    std::unique_ptr<SceneObject> owned = std::move(*it);
    mObjects.erase(it);
    std::unordered_set<Component*> moved;
    for (auto& c : owned->mComponents) {
      moved.insert(c.get());
      // The pending entry is removed below, so the flag must go too, or QueueStart would refuse
      // the component after Adopt.
      c->mQueuedForStart = false;
    }
    RemoveDead(mUpdate, moved);
    RemoveDead(mFixedUpdate, moved);
    RemoveDead(mLateUpdate, moved);
    RemoveDead(mAnimatorIK, moved);
    RemoveDead(mPendingStart, moved);
    return owned;
  }
  return nullptr;
}

void Scene::Adopt(std::unique_ptr<SceneObject> obj) {
  obj->mScene = this;
  for (auto& c : obj->mComponents) {
    Register(c.get(), c->mHooks);
    // Only components already awake are queued here, and QueueStart ignores those that have
    // started, so Start does not run again after a move. The others are queued when they are
    // woken.
    if (c->mAwoken) QueueStart(c.get());
  }
  mObjects.push_back(std::move(obj));
}

}  // namespace pc
