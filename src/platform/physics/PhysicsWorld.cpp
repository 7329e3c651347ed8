/*
 * Owns the simulation and gives the rest of the code one current world to find. The constructor
 * publishes the object in gWorld, Ensure and Current hand it out, and the frame and step callbacks
 * drive the WorldImpl, which also answers the settings and counts.
 */
#include "platform/physics/PhysicsWorld.h"

#include <cassert>

#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/physics/internal/WorldImpl.h"

namespace pc {

namespace {
PhysicsWorld* gWorld = nullptr;
}  // namespace

PhysicsWorld::PhysicsWorld() : mImpl(std::make_unique<physics_internal::WorldImpl>()) {
  gWorld = this;
}

PhysicsWorld::~PhysicsWorld() {
  // A newer world may have taken the slot, so this clears it only if it still points here. It
  // comes before the reset, so a call to Current during teardown gets null.
  if (gWorld == this) gWorld = nullptr;
  mImpl.reset();
}

PhysicsWorld& PhysicsWorld::Ensure() {
  if (gWorld) return *gWorld;
  // With asserts on, this stops here. With NDEBUG it logs and carries on, and the new system's
  // constructor fills gWorld.
  assert(false && "the runtime registers its PhysicsWorld at start-up (AddEngineSystems)");
  Log::Error("Physics: the runtime has no physics world; registering one late");
  return Runtime::Get().AddSystem<PhysicsWorld>();
}

PhysicsWorld* PhysicsWorld::Current() {
  return gWorld;
}

void PhysicsWorld::OnStartOfFrame() {
  mImpl->BeginFrame(Time::time());
}

void PhysicsWorld::OnFixedStep(float dt) {
  mImpl->Step(dt);
}

Vector3 PhysicsWorld::gravity() const {
  return mImpl->gravity();
}

void PhysicsWorld::SetGravity(const Vector3& gravity) {
  mImpl->SetGravity(gravity);
}

void PhysicsWorld::IgnoreLayerCollision(int layerA, int layerB, bool ignore) {
  mImpl->IgnoreLayerCollision(layerA, layerB, ignore);
}

bool PhysicsWorld::GetIgnoreLayerCollision(int layerA, int layerB) const {
  return mImpl->GetIgnoreLayerCollision(layerA, layerB);
}

int PhysicsWorld::rigidbodyCount() const {
  return mImpl->bodyCount();
}
int PhysicsWorld::colliderCount() const {
  return mImpl->colliderCount();
}
int PhysicsWorld::wheelCount() const {
  return mImpl->wheelCount();
}
int PhysicsWorld::simulationObjectCount() const {
  return mImpl->simulationObjectCount();
}
long long PhysicsWorld::stepCount() const {
  return mImpl->stepCount();
}

}  // namespace pc
