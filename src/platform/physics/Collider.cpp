/*
 * Connects a collider to the physics world and reads its placement back. Enabling registers it and
 * disabling or destroying removes it, while the setters store a value, clamped where it has a
 * range, and pass the edit on through ShapeChanged. mState is the shared link: while it is null,
 * edits change just the stored values.
 */
#include "platform/physics/Collider.h"

#include "platform/core/SceneObject.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/internal/WorldImpl.h"

namespace pc {

Collider::~Collider() {
  // The world can be gone before the collider, so this asks Current; Ensure would register a new
  // world.
  if (mState)
    if (PhysicsWorld* world = PhysicsWorld::Current()) world->impl().RemoveCollider(*this);
}

void Collider::OnEnable() {
  PhysicsWorld::Ensure().impl().AddCollider(*this);
}

void Collider::OnDisable() {
  if (mState)
    if (PhysicsWorld* world = PhysicsWorld::Current()) world->impl().RemoveCollider(*this);
}

void Collider::SetTrigger(bool trigger) {
  if (trigger == mIsTrigger) return;
  mIsTrigger = trigger;
  ShapeChanged();
}

void Collider::SetFriction(float friction) {
  mFriction = friction < 0.0f ? 0.0f : friction;
  ShapeChanged();
}

void Collider::SetBounciness(float bounciness) {
  mBounciness = bounciness < 0.0f ? 0.0f : (bounciness > 1.0f ? 1.0f : bounciness);
  ShapeChanged();
}

void Collider::ShapeChanged() {
  if (!mState) return;
  if (PhysicsWorld* world = PhysicsWorld::Current()) world->impl().ColliderChanged(*this);
}

Rigidbody* Collider::attachedRigidbody() const {
  return mState && mState->body ? mState->body->rigidbody : nullptr;
}

Bounds Collider::bounds() const {
  Bounds out;
  out.center = node().position();
  if (!mState || !mState->shape) return out;
  btTransform t;
  if (mState->object) {
    t = mState->object->getWorldTransform();
  } else if (mState->body && mState->body->body) {
    const physics_internal::BodyState& b = *mState->body;
    // The collider is a child of the body's compound shape, so its world pose is the body's pose
    // times the child's local one.
    t = b.body->getWorldTransform() * b.compound->getChildTransform(mState->childIndex);
  } else {
    return out;
  }
  btVector3 lo, hi;
  mState->shape->getAabb(t, lo, hi);
  // Corners (1, 0, 0) and (3, 2, 4) give centre (2, 1, 2) and half sizes (1, 1, 2).
  out.center = physics_internal::FromBt((lo + hi) * 0.5f);
  out.extents = physics_internal::FromBt((hi - lo) * 0.5f);
  return out;
}

}  // namespace pc
