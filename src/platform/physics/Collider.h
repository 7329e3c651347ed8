#pragma once

#include "platform/core/Component.h"
#include "platform/physics/Bounds.h"

namespace pc {

class Rigidbody;

namespace physics_internal {
struct ColliderState;
class WorldImpl;
}  // namespace physics_internal

enum class ColliderShape { Box, Sphere, Capsule, Mesh };

// Base of every collider. A collider takes part in the world while it is
// enabled and its object is active. Colliders on an object and its children
// belong to the nearest enabled Rigidbody up the hierarchy (one compound body);
// without one they are static geometry. A trigger raises OnTriggerEnter /
// OnTriggerExit instead of pushing things apart.
class Collider : public Component {
 public:
  ~Collider() override;

  bool isTrigger() const { return mIsTrigger; }
  void SetTrigger(bool trigger);
  void SetIsTrigger(bool trigger) { SetTrigger(trigger); }

  // Surface friction and restitution for contacts with this collider.
  // [Limit: >= 0] default 0.6; [Limit: 0..1] default 0.
  float friction() const { return mFriction; }
  void SetFriction(float friction);
  float bounciness() const { return mBounciness; }
  void SetBounciness(float bounciness);

  // The rigid body this collider belongs to; null for static geometry.
  Rigidbody* attachedRigidbody() const;
  // World-space box around the collider; empty (zero extents at the node) while
  // it is not in the world.
  Bounds bounds() const;
  ColliderShape shapeType() const { return mShape; }

  void OnEnable() override;
  void OnDisable() override;

 protected:
  explicit Collider(ColliderShape shape) : mShape(shape) {}
  // Subclasses call this when a size or the mesh changed.
  void ShapeChanged();

 private:
  friend class physics_internal::WorldImpl;
  ColliderShape mShape;
  bool mIsTrigger = false;
  float mFriction = 0.6f;
  float mBounciness = 0.0f;
  physics_internal::ColliderState* mState = nullptr;
};

}  // namespace pc

// The shapes come with the base, so one include gives every collider.
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/SphereCollider.h"
