#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/core/Object.h"
#include "platform/core/SceneNode.h"

namespace pc {

class Component;
class Scene;

// An engine object: a name, tag, layer, an active flag, one node and its components.
// Owned by its scene; hold it through Ref<SceneObject>.
class SceneObject : public Object {
 public:
  SceneObject(Scene* scene, std::string name);
  ~SceneObject() override;

  const std::string& name() const { return mName; }
  void SetName(std::string name) { mName = std::move(name); }
  const std::string& tag() const { return mTag; }
  void SetTag(std::string tag) { mTag = std::move(tag); }
  bool CompareTag(std::string_view tag) const { return mTag == tag; }
  // [Limit: 0..31]
  int layer() const { return mLayer; }
  void SetLayer(int layer);
  // By name; an unknown name leaves the layer unchanged and returns false.
  bool SetLayer(std::string_view layerName);
  void SetLayerRecursively(int layer);

  bool activeSelf() const { return mActive; }
  // Active itself and every parent: what "showing" means for a panel.
  bool activeInHierarchy() const;
  void SetActive(bool active);

  SceneNode& node() { return mNode; }
  const SceneNode& node() const { return mNode; }
  Scene* scene() const { return mScene; }
  SceneObject* parentObject() const;
  SceneObject& rootObject();
  // Marked to be destroyed at the end of this frame.
  bool destroying() const { return mDestroying; }

  template <class T, class... Args>
  T& AddComponent(Args&&... args);

  template <class T>
  T* GetComponent() const;
  template <class T>
  std::vector<T*> GetComponents() const;
  // Self first, then children depth first; inactive objects only when asked.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
  // Self, then each parent up to the root.
  template <class T>
  T* GetComponentInParent() const;

  const std::vector<std::unique_ptr<Component>>& components() const { return mComponents; }

 private:
  friend class Scene;
  friend class SceneNode;
  friend class SceneManager;
  friend class Component;
  void AttachComponent(Component* c, uint32_t hooks);
  void OnParentChanged(bool wasActiveInHierarchy);
  // Runs Awake/OnEnable or OnDisable on this subtree after its activeInHierarchy changed.
  void PropagateActivation(bool nowActive);
  // Awake/OnEnable of this object's own components only (children are woken on their own).
  void WakeSelf();
  friend SceneObject& Instantiate(const class Template&, const Vector3&, const Quaternion&, SceneNode*);
  template <class T>
  void CollectInChildren(std::vector<T*>& out, bool includeInactive, bool firstOnly) const;

  Scene* mScene;
  std::string mName;
  std::string mTag = "Untagged";
  int mLayer = 0;
  bool mActive = true;
  bool mDestroying = false;
  SceneNode mNode;
  std::vector<std::unique_ptr<Component>> mComponents;
};

}  // namespace pc

#include "platform/core/Component.h"

namespace pc {

template <class T, class... Args>
T& SceneObject::AddComponent(Args&&... args) {
  static_assert(std::is_base_of_v<Component, T>, "components derive from pc::Component");
  auto owned = std::make_unique<T>(std::forward<Args>(args)...);
  T& ref = *owned;
  mComponents.push_back(std::move(owned));
  AttachComponent(&ref, HookMaskOf<T>());
  return ref;
}

template <class T>
T* SceneObject::GetComponent() const {
  for (const auto& c : mComponents)
    if (!c->mDestroying)
      if (T* t = dynamic_cast<T*>(c.get())) return t;
  return nullptr;
}

template <class T>
std::vector<T*> SceneObject::GetComponents() const {
  std::vector<T*> out;
  for (const auto& c : mComponents)
    if (!c->mDestroying)
      if (T* t = dynamic_cast<T*>(c.get())) out.push_back(t);
  return out;
}

template <class T>
void SceneObject::CollectInChildren(std::vector<T*>& out, bool includeInactive, bool firstOnly) const {
  if (!includeInactive && !activeInHierarchy()) return;
  for (const auto& c : mComponents) {
    if (c->mDestroying) continue;
    if (T* t = dynamic_cast<T*>(c.get())) {
      out.push_back(t);
      if (firstOnly) return;
    }
  }
  for (SceneNode* child : mNode.children()) {
    child->owner().CollectInChildren(out, includeInactive, firstOnly);
    if (firstOnly && !out.empty()) return;
  }
}

template <class T>
T* SceneObject::GetComponentInChildren(bool includeInactive) const {
  std::vector<T*> out;
  CollectInChildren(out, includeInactive, true);
  return out.empty() ? nullptr : out.front();
}

template <class T>
std::vector<T*> SceneObject::GetComponentsInChildren(bool includeInactive) const {
  std::vector<T*> out;
  CollectInChildren(out, includeInactive, false);
  return out;
}

template <class T>
T* SceneObject::GetComponentInParent() const {
  for (const SceneNode* n = &mNode; n; n = n->parent())
    if (T* t = n->owner().GetComponent<T>()) return t;
  return nullptr;
}

}  // namespace pc
