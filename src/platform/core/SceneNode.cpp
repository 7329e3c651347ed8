/*
 * Keeps a tree of transforms in which each node stores only values local to its parent. World
 * reads recurse up the parent chain, and world writes are converted into the parent's space and
 * end in the local setters, which bump mVersion. Moving a parent therefore changes its children's
 * world pose without touching their versions. Reparenting also tells the owning object, since its
 * effective active state may change.
 */
#include "platform/core/SceneNode.h"

#include <algorithm>

#include "platform/core/SceneObject.h"

namespace pc {

namespace {
// Divides per axis and gives 0 where the scale is 0, so a flattened axis yields no infinity or
// NaN: (6, 4, 5) by (2, 0, 1) is (3, 0, 5).
Vector3 SafeDivide(const Vector3& v, const Vector3& s) {
  return {s.x != 0 ? v.x / s.x : 0.0f, s.y != 0 ? v.y / s.y : 0.0f, s.z != 0 ? v.z / s.z : 0.0f};
}
}  // namespace

Vector3 SceneNode::position() const {
  return mParent ? mParent->TransformPoint(mLocalPosition) : mLocalPosition;
}

void SceneNode::SetPosition(const Vector3& p) {
  SetLocalPosition(mParent ? mParent->InverseTransformPoint(p) : p);
}

Quaternion SceneNode::rotation() const {
  return mParent ? mParent->rotation() * mLocalRotation : mLocalRotation;
}

void SceneNode::SetRotation(const Quaternion& q) {
  SetLocalRotation(mParent ? Quaternion::Inverse(mParent->rotation()) * q : q);
}

void SceneNode::SetPositionAndRotation(const Vector3& p, const Quaternion& q) {
  SetPosition(p);
  SetRotation(q);
}

Vector3 SceneNode::lossyScale() const {
  return mParent ? Vector3::Scale(mParent->lossyScale(), mLocalScale) : mLocalScale;
}

void SceneNode::SetLocalPosition(const Vector3& p) {
  mLocalPosition = p;
  ++mVersion;
}

void SceneNode::SetLocalRotation(const Quaternion& q) {
  // Normalized on every write so repeated rotations do not drift away from unit length.
  mLocalRotation = q.normalized();
  ++mVersion;
}

void SceneNode::SetLocalScale(const Vector3& s) {
  mLocalScale = s;
  ++mVersion;
}

Vector3 SceneNode::TransformPoint(const Vector3& local) const {
  // Scale, then rotate, then translate, then the same in each parent. With scale 2, no rotation
  // and position (5, 0, 0), local (1, 0, 0) becomes (7, 0, 0).
  Vector3 p = mLocalRotation * Vector3::Scale(mLocalScale, local) + mLocalPosition;
  return mParent ? mParent->TransformPoint(p) : p;
}

Vector3 SceneNode::InverseTransformPoint(const Vector3& world) const {
  // Undoes the outermost parent first, then this node's steps in reverse order: (7 - 5) / 2 = 1
  // for the example in TransformPoint.
  Vector3 p = mParent ? mParent->InverseTransformPoint(world) : world;
  return SafeDivide(Quaternion::Inverse(mLocalRotation) * (p - mLocalPosition), mLocalScale);
}

Vector3 SceneNode::TransformVector(const Vector3& local) const {
  // Same as TransformPoint without the translation, so the result does not depend on where the
  // nodes stand.
  Vector3 v = mLocalRotation * Vector3::Scale(mLocalScale, local);
  return mParent ? mParent->TransformVector(v) : v;
}

Vector3 SceneNode::InverseTransformVector(const Vector3& world) const {
  Vector3 v = mParent ? mParent->InverseTransformVector(world) : world;
  return SafeDivide(Quaternion::Inverse(mLocalRotation) * v, mLocalScale);
}

void SceneNode::Translate(const Vector3& delta, bool worldSpace) {
  // A local delta is only rotated, not scaled, so the distance moved in world space equals the
  // length of delta.
  SetPosition(position() + (worldSpace ? delta : TransformDirection(delta)));
}

void SceneNode::Rotate(const Vector3& eulerDegrees, bool worldSpace) {
  Quaternion r = Quaternion::Euler(eulerDegrees);
  if (worldSpace) {
    // Multiplying on the left turns about the world axes; on the right, as below, about the node's
    // own axes.
    SetRotation(r * rotation());
  } else {
    SetLocalRotation(mLocalRotation * r);
  }
}

void SceneNode::RotateAround(const Vector3& point, const Vector3& axis, float degrees) {
  Quaternion r = Quaternion::AngleAxis(degrees, axis);
  // Swings the offset from the point, then turns the node by the same rotation so it keeps its
  // facing relative to the point.
  SetPosition(point + r * (position() - point));
  SetRotation(r * rotation());
}

void SceneNode::LookAt(const Vector3& worldTarget, const Vector3& worldUp) {
  Vector3 dir = worldTarget - position();
  // Closer than about 1e-6 units there is no usable direction, so the rotation is left as it is.
  if (dir.sqrMagnitude() < 1e-12f) return;
  SetRotation(Quaternion::LookRotation(dir, worldUp));
}

// Only unlinks both sides; it neither bumps mVersion nor notifies the owner, which SetParent does
// itself.
void SceneNode::DetachFromParent() {
  if (!mParent) return;
  auto& siblings = mParent->mChildren;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  mParent = nullptr;
}

void SceneNode::SetParent(SceneNode* newParent, bool worldPositionStays) {
  if (newParent == mParent) return;
  // A node cannot become a child of itself or of its own descendant.
  if (newParent && (newParent == this || newParent->IsChildOf(*this))) return;
  // The active state and world pose must be read while the old parent is still linked, because
  // they derive from the parent chain.
  bool wasActive = mOwner->activeInHierarchy();
  Vector3 worldPos = position();
  Quaternion worldRot = rotation();
  Vector3 worldScale = lossyScale();
  DetachFromParent();
  mParent = newParent;
  if (newParent) newParent->mChildren.push_back(this);
  if (worldPositionStays) {
    SetPosition(worldPos);
    SetRotation(worldRot);
    // Divides out the new parent's scale: world scale 6 under a parent of 2 gives local scale 3.
    SetLocalScale(newParent ? SafeDivide(worldScale, newParent->lossyScale()) : worldScale);
  }
  ++mVersion;
  // Comes last because it can run component hooks, which should see the finished hierarchy and
  // pose.
  mOwner->OnParentChanged(wasActive);
}

SceneNode* SceneNode::GetChild(int index) const {
  if (index < 0 || index >= childCount()) return nullptr;
  return mChildren[static_cast<size_t>(index)];
}

SceneNode& SceneNode::root() {
  SceneNode* n = this;
  while (n->mParent) n = n->mParent;
  return *n;
}

// A node counts as a child of itself.
bool SceneNode::IsChildOf(const SceneNode& other) const {
  for (const SceneNode* n = this; n; n = n->mParent)
    if (n == &other) return true;
  return false;
}

// Takes the first child with a matching name at each level and does not go back to try a later
// sibling of the same name. "Body/Collider" looks up "Body", then "Collider" below it. An empty
// path returns this node.
SceneNode* SceneNode::Find(std::string_view path) const {
  const SceneNode* current = this;
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    const SceneNode* next = nullptr;
    for (SceneNode* c : current->mChildren) {
      if (c->mOwner->name() == part) {
        next = c;
        break;
      }
    }
    if (!next) return nullptr;
    current = next;
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return const_cast<SceneNode*>(current);
}

int SceneNode::GetSiblingIndex() const {
  if (!mParent) return 0;
  auto& s = mParent->mChildren;
  return static_cast<int>(std::find(s.begin(), s.end(), this) - s.begin());
}

void SceneNode::SetAsLastSibling() {
  if (!mParent) return;
  auto& s = mParent->mChildren;
  s.erase(std::remove(s.begin(), s.end(), this), s.end());
  s.push_back(this);
}

}  // namespace pc
