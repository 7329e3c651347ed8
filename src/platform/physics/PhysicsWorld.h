#pragma once

#include <memory>

#include "platform/core/Runtime.h"
#include "platform/math/Vector3.h"

namespace pc {

namespace physics_internal {
class WorldImpl;
}

// The physics world of the current runtime, an engine system: registered at
// start-up (AddEngineSystems), found by colliders and queries (Ensure), stepped
// once per fixed step after every FixedUpdate. Collision-enter and trigger
// enter/exit events are collected during the step and raised after it, on the
// main thread, in the order the contacts were found.
class PhysicsWorld : public EngineSystem {
 public:
  PhysicsWorld();
  ~PhysicsWorld() override;

  // The current runtime's world. Needs a runtime that registered one.
  static PhysicsWorld& Ensure();
  // Null when the current runtime has no world (or there is no runtime).
  static PhysicsWorld* Current();

  void OnStartOfFrame() override;
  void OnFixedStep(float dt) override;

  Vector3 gravity() const;
  void SetGravity(const Vector3& gravity);
  void IgnoreLayerCollision(int layerA, int layerB, bool ignore);
  bool GetIgnoreLayerCollision(int layerA, int layerB) const;

  // What the world holds, for tests and the debug view.
  int rigidbodyCount() const;
  int colliderCount() const;
  int wheelCount() const;
  // Objects in the underlying simulation (bodies, static and trigger objects).
  int simulationObjectCount() const;
  long long stepCount() const;

  physics_internal::WorldImpl& impl() { return *mImpl; }

 private:
  std::unique_ptr<physics_internal::WorldImpl> mImpl;
};

}  // namespace pc
