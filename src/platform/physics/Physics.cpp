/*
 * Forwards the static queries and settings to the current runtime's physics world. Each call
 * fetches the world through World() and hands its arguments on unchanged, so direction, distance
 * and layers are dealt with in WorldImpl. With no world to ask, casts report no hit, overlaps are
 * empty, getters return defaults and setters do nothing. A RaycastHit looks up its body and object
 * from its collider when asked.
 */
#include "platform/physics/Physics.h"

#include "platform/core/Runtime.h"
#include "platform/core/SceneObject.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/internal/WorldImpl.h"

namespace pc {

namespace {
// An existing world is used first. Ensure needs a runtime to register one with, so it is called
// only after Runtime::Exists says yes; null means there is neither world nor runtime.
physics_internal::WorldImpl* World() {
  if (PhysicsWorld* w = PhysicsWorld::Current()) return &w->impl();
  if (!Runtime::Exists()) return nullptr;
  return &PhysicsWorld::Ensure().impl();
}
}  // namespace

Rigidbody* RaycastHit::rigidbody() const {
  return collider ? collider->attachedRigidbody() : nullptr;
}

SceneObject& RaycastHit::object() const {
  return collider->owner();
}

bool Physics::Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit, float maxDistance,
                      uint32_t layerMask, bool hitTriggers) {
  physics_internal::WorldImpl* w = World();
  if (!w) return false;
  return w->Raycast(origin, direction, hit, maxDistance, layerMask, hitTriggers);
}

bool Physics::Raycast(const Vector3& origin, const Vector3& direction, float maxDistance, uint32_t layerMask,
                      bool hitTriggers) {
  // The details go into a local hit that is dropped, leaving just the yes or no.
  RaycastHit hit;
  return Raycast(origin, direction, hit, maxDistance, layerMask, hitTriggers);
}

bool Physics::SphereCast(const Vector3& origin, float radius, const Vector3& direction, RaycastHit& hit,
                         float maxDistance, uint32_t layerMask, bool hitTriggers) {
  physics_internal::WorldImpl* w = World();
  if (!w) return false;
  return w->SphereCast(origin, radius, direction, hit, maxDistance, layerMask, hitTriggers);
}

std::vector<Collider*> Physics::OverlapSphere(const Vector3& center, float radius, uint32_t layerMask,
                                              bool hitTriggers) {
  physics_internal::WorldImpl* w = World();
  if (!w) return {};
  return w->OverlapSphere(center, radius, layerMask, hitTriggers);
}

Vector3 Physics::gravity() {
  physics_internal::WorldImpl* w = World();
  // Callers get the default gravity even when no runtime exists.
  return w ? w->gravity() : Vector3(0.0f, kDefaultGravityY, 0.0f);
}

void Physics::SetGravity(const Vector3& gravity) {
  if (physics_internal::WorldImpl* w = World()) w->SetGravity(gravity);
}

void Physics::IgnoreLayerCollision(int layerA, int layerB, bool ignore) {
  if (physics_internal::WorldImpl* w = World()) w->IgnoreLayerCollision(layerA, layerB, ignore);
}

bool Physics::GetIgnoreLayerCollision(int layerA, int layerB) {
  physics_internal::WorldImpl* w = World();
  return w ? w->GetIgnoreLayerCollision(layerA, layerB) : false;
}

uint64_t Physics::castCount() {
  physics_internal::WorldImpl* w = World();
  return w ? w->castCount() : 0;
}

void Physics::SyncTransforms() {
  if (physics_internal::WorldImpl* w = World()) w->SyncTransforms();
}

}  // namespace pc
