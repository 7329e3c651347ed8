#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/SceneObject.h"

namespace pc {

// One loaded scene: owns its objects and keeps the per-hook call lists.
class Scene {
 public:
  explicit Scene(std::string name);
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  const std::string& name() const { return mName; }
  // True once the scene's objects have been woken (it is the active scene or the survivors' scene).
  bool awake() const { return mAwake; }

  // A new object at the origin; under `parent` when given. Components added to it
  // wake at once when the scene is awake and the object is active.
  SceneObject& CreateObject(std::string name, SceneNode* parent = nullptr);

  // Objects in creation order (roots and children alike).
  std::vector<SceneObject*> Objects() const;
  std::vector<SceneObject*> RootObjects() const;
  // The first object of that name, active or not.
  SceneObject* Find(std::string_view name) const;
  template <class T>
  T* FindObjectOfType(bool includeInactive = false) const;
  template <class T>
  std::vector<T*> FindObjectsOfType(bool includeInactive = false) const;
  size_t objectCount() const { return mObjects.size(); }

 private:
  friend class SceneObject;
  friend class SceneManager;
  friend class Runtime;
  friend class Component;
  friend void Destroy(SceneObject&, float);
  friend void Destroy(Component&);
  friend SceneObject& Instantiate(const class Template&, const Vector3&, const Quaternion&, SceneNode*);

  void Register(Component* c, uint32_t hooks);
  void Wake();
  // Queues a woken component for its Start, once.
  void QueueStart(Component* c);
  void RunStarts();
  void RunUpdate();
  void RunFixedUpdate();
  void RunLateUpdate();
  void RunAnimatorIK();
  void QueueDestroy(SceneObject& obj);
  void QueueDestroy(Component& c);
  // Destroys what was queued this frame; returns true if anything went.
  bool ProcessDestroys();
  void DestroyAll();
  std::unique_ptr<SceneObject> Release(SceneObject& obj);
  void Adopt(std::unique_ptr<SceneObject> obj);

  std::string mName;
  bool mAwake = false;
  std::vector<std::unique_ptr<SceneObject>> mObjects;
  std::vector<Component*> mUpdate;
  std::vector<Component*> mFixedUpdate;
  std::vector<Component*> mLateUpdate;
  std::vector<Component*> mAnimatorIK;
  std::vector<Component*> mPendingStart;
  std::vector<Ref<SceneObject>> mDestroyQueue;
  std::vector<Ref<Component>> mComponentDestroyQueue;
  bool mNeedsCompact = false;
  // > 0 while Instantiate builds an object: its components wake once it is complete.
  int mSuspendWake = 0;
};

template <class T>
T* Scene::FindObjectOfType(bool includeInactive) const {
  for (const auto& o : mObjects) {
    if (o->destroying() || (!includeInactive && !o->activeInHierarchy())) continue;
    if (T* t = o->GetComponent<T>()) return t;
  }
  return nullptr;
}

template <class T>
std::vector<T*> Scene::FindObjectsOfType(bool includeInactive) const {
  std::vector<T*> out;
  for (const auto& o : mObjects) {
    if (o->destroying() || (!includeInactive && !o->activeInHierarchy())) continue;
    for (T* t : o->GetComponents<T>()) out.push_back(t);
  }
  return out;
}

}  // namespace pc
