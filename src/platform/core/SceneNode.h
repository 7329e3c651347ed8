#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/math/Quaternion.h"
#include "platform/math/Vector3.h"

namespace pc {

class SceneObject;

// How to draw a node that the simulation moves in fixed steps, published by the
// simulation so the renderer needs to know nothing of it. Everything below the
// node is drawn with it.
struct NodeDrawPose {
  enum class Blend : uint8_t { None, Interpolate, Extrapolate };
  // A body: drawn between its last two steps (Interpolate) or ahead of the last
  // one at its velocity (Extrapolate) by the time since `stepTime`.
  bool body = false;
  Blend blend = Blend::None;
  Vector3 previousPosition;
  Quaternion previousRotation;
  Vector3 stepPosition;
  Quaternion stepRotation;
  Vector3 velocity;          // [Units: m/s]
  Vector3 angularVelocity;   // [Units: rad/s]
  double stepTime = 0.0;     // [Units: s] fixed time of the last step
  float stepLength = 0.02f;  // [Units: s]
  // A wheel: its model hangs `wheelDrop` below the local point `wheelCenter`,
  // spun about the axle and steered.
  bool wheel = false;
  Vector3 wheelCenter;
  float wheelDrop = 0.0f;  // [Units: m]
  float wheelSpinDegrees = 0.0f;
  float wheelSteerDegrees = 0.0f;
};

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

  // Null unless the simulation publishes one (see NodeDrawPose).
  const NodeDrawPose* drawPose() const { return mDrawPose.get(); }
  NodeDrawPose& EditDrawPose() {
    if (!mDrawPose) mDrawPose = std::make_unique<NodeDrawPose>();
    return *mDrawPose;
  }
  void ClearDrawPose() { mDrawPose.reset(); }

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
  std::unique_ptr<NodeDrawPose> mDrawPose;
};

}  // namespace pc
