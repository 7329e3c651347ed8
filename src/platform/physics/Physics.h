#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/Layers.h"
#include "platform/math/Mathf.h"
#include "platform/math/Vector3.h"

namespace pc {

class Collider;
class Rigidbody;
class SceneObject;

// What a ray or a swept sphere met first.
struct RaycastHit {
  Vector3 point;          // [Units: m] world point of contact
  Vector3 normal;         // unit surface normal at the point, facing the caster
  float distance = 0.0f;  // [Units: m] along the direction; for a sphere, how far its centre travelled
  Collider* collider = nullptr;

  // The rigid body the collider belongs to, or null for static geometry.
  Rigidbody* rigidbody() const;
  // The collider's object. Only valid on a hit (collider set).
  SceneObject& object() const;
};

// World queries and global settings of the physics world of the current runtime.
// Main thread only. Queries see colliders as they were at the end of the last
// physics step, plus colliders enabled since (moved nodes sync at the next step,
// or at once with SyncTransforms).
class Physics {
 public:
  static constexpr float kDefaultGravityY = -9.81f;

  // Nearest hit along a ray from `origin` within `maxDistance` against colliders
  // whose object's layer is in `layerMask`. Trigger colliders only with `hitTriggers`.
  // A ray does not hit a convex collider it starts inside. A zero direction hits nothing.
  static bool Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit,
                      float maxDistance = Mathf::Infinity, uint32_t layerMask = Layers::kAll,
                      bool hitTriggers = false);
  static bool Raycast(const Vector3& origin, const Vector3& direction, float maxDistance = Mathf::Infinity,
                      uint32_t layerMask = Layers::kAll, bool hitTriggers = false);

  // Nearest hit of a sphere of `radius` swept from `origin` along `direction`.
  // Colliders the sphere overlaps at its start are ignored.
  static bool SphereCast(const Vector3& origin, float radius, const Vector3& direction, RaycastHit& hit,
                         float maxDistance = Mathf::Infinity, uint32_t layerMask = Layers::kAll,
                         bool hitTriggers = false);

  // Colliders touching or inside a sphere.
  static std::vector<Collider*> OverlapSphere(const Vector3& center, float radius,
                                              uint32_t layerMask = Layers::kAll, bool hitTriggers = false);

  // [Units: m/s^2] default (0, -9.81, 0). Applies to every body that uses gravity.
  static Vector3 gravity();
  static void SetGravity(const Vector3& gravity);

  // Layer collision matrix: whether colliders on layers a and b collide (and
  // raise collision and trigger events). Every pair collides by default.
  static void IgnoreLayerCollision(int layerA, int layerB, bool ignore = true);
  static bool GetIgnoreLayerCollision(int layerA, int layerB);

  // Ray and sphere casts made through this class since the runtime started
  // (wheel suspension casts are not counted). For the traffic debug view.
  static uint64_t castCount();

  // Applies moved nodes of colliders and rigid bodies to the world now, so a
  // query straight after a move sees it.
  static void SyncTransforms();
};

}  // namespace pc
