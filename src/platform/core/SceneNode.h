#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/math/Quaternion.h"
#include "platform/math/Vector3.h"

namespace pc {

class SceneObject;

// Position, rotation and scale of one scene object, in world space and relative
// to its parent. World values are derived from the chain of parents on demand.
class SceneNode {
 public:
  explicit SceneNode(SceneObject& owner) : mOwner(&owner) {}
  SceneNode(const SceneNode&) = delete;
  SceneNode& operator=(const SceneNode&) = delete;

  SceneObject& owner() const { return *mOwner; }

  // World space.
  Vector3 position() const;
  void SetPosition(const Vector3& p);
  Quaternion rotation() const;
  void SetRotation(const Quaternion& q);
  void SetPositionAndRotation(const Vector3& p, const Quaternion& q);
  Vector3 eulerAngles() const { return rotation().eulerAngles(); }
  void SetEulerAngles(const Vector3& e) { SetRotation(Quaternion::Euler(e)); }
  // Product of the local scales up the chain (exact without rotated non-uniform parents).
  Vector3 lossyScale() const;

  // Relative to the parent.
  const Vector3& localPosition() const { return mLocalPosition; }
  void SetLocalPosition(const Vector3& p);
  const Quaternion& localRotation() const { return mLocalRotation; }
  void SetLocalRotation(const Quaternion& q);
  Vector3 localEulerAngles() const { return mLocalRotation.eulerAngles(); }
  void SetLocalEulerAngles(const Vector3& e) { SetLocalRotation(Quaternion::Euler(e)); }
  const Vector3& localScale() const { return mLocalScale; }
  void SetLocalScale(const Vector3& s);

  Vector3 forward() const { return rotation() * Vector3::forward(); }
  Vector3 right() const { return rotation() * Vector3::right(); }
  Vector3 up() const { return rotation() * Vector3::up(); }

  Vector3 TransformPoint(const Vector3& local) const;
  Vector3 InverseTransformPoint(const Vector3& world) const;
  Vector3 TransformDirection(const Vector3& local) const { return rotation() * local; }
  Vector3 InverseTransformDirection(const Vector3& world) const {
    return Quaternion::Inverse(rotation()) * world;
  }
  // Direction with scale, as for offsets.
  Vector3 TransformVector(const Vector3& local) const;
  Vector3 InverseTransformVector(const Vector3& world) const;

  void Translate(const Vector3& delta, bool worldSpace = false);
  // Euler degrees, applied in local space unless worldSpace.
  void Rotate(const Vector3& eulerDegrees, bool worldSpace = false);
  void RotateAround(const Vector3& point, const Vector3& axis, float degrees);
  void LookAt(const Vector3& worldTarget, const Vector3& worldUp = Vector3::up());

  // Hierarchy. With worldPositionStays the world pose is kept, else the local values are.
  SceneNode* parent() const { return mParent; }
  void SetParent(SceneNode* newParent, bool worldPositionStays = true);
  int childCount() const { return static_cast<int>(mChildren.size()); }
  SceneNode* GetChild(int index) const;
  const std::vector<SceneNode*>& children() const { return mChildren; }
  SceneNode& root();
  bool IsChildOf(const SceneNode& other) const;
  // Finds a descendant by a slash-separated path of names ("Body/Collider").
  SceneNode* Find(std::string_view path) const;
  int GetSiblingIndex() const;
  void SetAsLastSibling();

  // Bumped whenever this node's local values or parent change; lets systems
  // (physics teleports, renderer caches) notice game code moving a node.
  uint32_t version() const { return mVersion; }

 private:
  friend class SceneObject;
  friend class Scene;
  void DetachFromParent();

  SceneObject* mOwner;
  SceneNode* mParent = nullptr;
  std::vector<SceneNode*> mChildren;
  Vector3 mLocalPosition;
  Quaternion mLocalRotation;
  Vector3 mLocalScale = Vector3::one();
  uint32_t mVersion = 0;
};

}  // namespace pc
