// Rigid bodies: joining and leaving, mass, settings, and their draw poses.

#include <algorithm>

#include "platform/core/SceneNode.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Time.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/WheelCollider.h"
#include "platform/physics/internal/WorldImpl.h"

namespace pc::physics_internal {

namespace {

// [Units: kg] what a body with every position axis frozen weighs for the solver.
constexpr float kPinnedMass = 1e9f;

// [Units: m/s, rad/s] below these a body may fall asleep (after 2 s).
constexpr float kSleepLinear = 0.2f;
constexpr float kSleepAngular = 0.2f;

bool Frozen(RigidbodyConstraints set, RigidbodyConstraints flag) {
  return HasFlag(set, flag);
}

}  // namespace

// ---------------------------------------------------------------------------
// Bodies

void PublishDrawPose(const BodyState& b) {
  const Rigidbody& rb = *b.rigidbody;
  NodeDrawPose& d = rb.node().EditDrawPose();
  d.body = true;
  switch (rb.interpolation()) {
    // Without blending the step poses are not refreshed, so they must not be read in this mode.
    case RigidbodyInterpolation::None:
      d.blend = NodeDrawPose::Blend::None;
      return;
    case RigidbodyInterpolation::Interpolate:
      d.blend = NodeDrawPose::Blend::Interpolate;
      break;
    case RigidbodyInterpolation::Extrapolate:
      d.blend = NodeDrawPose::Blend::Extrapolate;
      d.velocity = rb.velocity();
      d.angularVelocity = rb.angularVelocity();
      break;
  }
  d.previousPosition = b.previousPosition;
  d.previousRotation = b.previousRotation;
  d.stepPosition = b.writtenPosition;
  d.stepRotation = b.writtenRotation;
  d.stepTime = Time::fixedTime();
  d.stepLength = Time::fixedDeltaTime();
}

// A node can carry a body and a wheel at once and they share one draw pose. Each side clears its
// own flag, and the pose goes only when the other flag is clear too.
void WithdrawBodyDrawPose(SceneNode& node) {
  if (!node.drawPose()) return;
  NodeDrawPose& d = node.EditDrawPose();
  d.body = false;
  if (!d.wheel) node.ClearDrawPose();
}

void WithdrawWheelDrawPose(SceneNode& node) {
  if (!node.drawPose()) return;
  NodeDrawPose& d = node.EditDrawPose();
  d.wheel = false;
  if (!d.body) node.ClearDrawPose();
}

// Undoes the centre-of-mass offset, since the Bullet body's origin is its centre of mass and not
// the node's. With com (0, 1, 0) and an unrotated body at (5, 3, 0), the node is at (5, 2, 0).
void WorldImpl::BodyNodePose(const BodyState& b, Vector3& position, Quaternion& rotation) {
  btTransform t = b.body->getWorldTransform() * btTransform(btQuaternion::getIdentity(), -ToBt(b.com));
  position = FromBt(t.getOrigin());
  rotation = FromBt(t.getRotation()).normalized();
}

// Shares the mass among the child colliders by volume. Volumes 1 and 3 at x = 0 and x = 4 put the
// centre of mass at x = 3, and a 20 kg body splits into 5 and 15 kg. Only b.com and b.inertia are
// written; ApplyBodySettings hands the inertia to Bullet.
void WorldImpl::UpdateMassProperties(BodyState& b) {
  const Rigidbody& rb = *b.rigidbody;
  float volume = 0.0f;
  Vector3 weighted;
  for (const ColliderState* cs : b.children) {
    volume += cs->volume;
    weighted += cs->localPosition * cs->volume;
  }
  if (rb.mCenterOfMassSet)
    b.com = rb.mCenterOfMass;
  else if (volume > 0.0f)
    b.com = weighted / volume;
  else
    b.com = Vector3::zero();

  float mass = rb.mMass;
  Vector3 inertia;
  if (volume > 0.0f) {
    for (const ColliderState* cs : b.children) {
      float m = mass * cs->volume / volume;
      btVector3 principal;
      cs->shape->calculateLocalInertia(m, principal);
      btMatrix3x3 r(ToBt(cs->localRotation));
      Vector3 d = cs->localPosition - b.com;
      float d2 = d.sqrMagnitude();
      for (int k = 0; k < 3; ++k) {
        // Diagonal of the shape's inertia turned into body axes, plus the parallel axis term;
        // off-diagonal parts are dropped. In the example above, the 5 kg shape lies 3 m from the
        // centre along x, which adds nothing about x and 45 about y and z.
        float ik = 0.0f;
        for (int j = 0; j < 3; ++j) ik += r[k][j] * r[k][j] * principal[j];
        inertia[k] += ik + m * (d2 - d[k] * d[k]);
      }
    }
  } else {
    inertia = Vector3::one() * (0.1f * mass);  // a 0.5 m ball
  }
  // Bullet takes a zero inertia as an axis that cannot turn, so a small floor keeps each axis
  // free.
  b.inertia = Vector3::Max(inertia, {1e-6f, 1e-6f, 1e-6f});
}

// Rebuilds the child shapes around a fresh centre of mass. The mass properties come first because
// the child offsets and the body's transform both depend on b.com; Reinsert then passes the result
// on to the world.
void WorldImpl::RebuildCompound(BodyState& b) {
  btCompoundShape& compound = *b.compound;
  while (compound.getNumChildShapes() > 0) compound.removeChildShapeByIndex(compound.getNumChildShapes() - 1);
  UpdateMassProperties(b);
  for (size_t i = 0; i < b.children.size(); ++i) {
    ColliderState* cs = b.children[i];
    cs->childIndex = static_cast<int>(i);
    compound.addChildShape(ToBt(cs->localPosition - b.com, cs->localRotation), cs->shape.get());
  }
  // A body without colliders still needs a shape, or the bounds measured below would be
  // meaningless.
  if (b.children.empty()) compound.addChildShape(btTransform::getIdentity(), b.placeholder.get());
  compound.recalculateLocalAabb();
  btVector3 lo, hi;
  compound.getAabb(btTransform::getIdentity(), lo, hi);
  btVector3 size = hi - lo;
  // Half the thinnest side of the bounds: a 2 x 1 x 4 box gives 0.5.
  b.sweepRadius = std::max(0.5f * std::min({size.x(), size.y(), size.z()}), 0.01f);

  // The node keeps its pose; the body's origin is its centre of mass.
  const SceneNode& n = b.rigidbody->node();
  btTransform t = ToBt(n.position(), n.rotation()) * btTransform(btQuaternion::getIdentity(), ToBt(b.com));
  b.body->setWorldTransform(t);
  if (!b.kinematic) b.body->setInterpolationWorldTransform(t);
  Reinsert(b);
}

// Takes the body out of the world and adds it again, because Bullet sorts a body by its flags when
// it is added. Flags and activation therefore change while it is out.
void WorldImpl::Reinsert(BodyState& b) {
  btRigidBody& body = *b.body;
  if (b.inWorld) mWorld->removeRigidBody(&body);
  b.inWorld = false;
  const Rigidbody& rb = *b.rigidbody;
  b.kinematic = rb.mIsKinematic;
  b.detect = rb.mDetectCollisions;
  // Bullet marks a body static when its mass is set to zero, as happens below for kinematic ones.
  // The flag has to go before a body that turns dynamic is added again.
  int flags = body.getCollisionFlags() &
              ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
  flags |= btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
  if (b.kinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
  body.setCollisionFlags(flags);
  // Otherwise adding the body would overwrite its gravity with the world's, losing the per-body
  // choice made in ApplyBodySettings.
  body.setFlags(body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
  if (b.kinematic) {
    body.setMassProps(0.0f, btVector3(0, 0, 0));
    body.setInterpolationWorldTransform(body.getWorldTransform());
    body.forceActivationState(DISABLE_DEACTIVATION);
    body.updateInertiaTensor();
  } else {
    // Forced, because a plain setActivationState does not leave the DISABLE_DEACTIVATION state a
    // kinematic body was given.
    body.forceActivationState(ACTIVE_TAG);
    body.setDeactivationTime(0.0f);
  }
  RefreshOwnerMasks(b.owner);
  // RemoveBody sets this mark, so a rebuild while its colliders move away cannot put the body
  // back.
  if (b.leaving) return;
  mWorld->addRigidBody(&body);
  b.inWorld = true;
  ApplyBodySettings(b);
  // Comes after the wake-up above, which would otherwise cancel the requested sleep.
  if (!b.kinematic && rb.mSleepRequested) body.setActivationState(ISLAND_SLEEPING);
  for (ColliderState* t : b.triggers) ReinsertObject(*t);
}

void WorldImpl::ApplyBodySettings(BodyState& b) {
  const Rigidbody& rb = *b.rigidbody;
  btRigidBody& body = *b.body;
  RigidbodyConstraints c = rb.mConstraints;
  btVector3 linear(Frozen(c, RigidbodyConstraints::FreezePositionX) ? 0.0f : 1.0f,
                   Frozen(c, RigidbodyConstraints::FreezePositionY) ? 0.0f : 1.0f,
                   Frozen(c, RigidbodyConstraints::FreezePositionZ) ? 0.0f : 1.0f);
  btVector3 angular(Frozen(c, RigidbodyConstraints::FreezeRotationX) ? 0.0f : 1.0f,
                    Frozen(c, RigidbodyConstraints::FreezeRotationY) ? 0.0f : 1.0f,
                    Frozen(c, RigidbodyConstraints::FreezeRotationZ) ? 0.0f : 1.0f);
  body.setLinearFactor(linear);
  body.setAngularFactor(angular);
  body.setDamping(0.0f, 0.0f);
  if (!b.kinematic) {
    // Bullet's contact solver reads the mass without the axis locks: a body that
    // may not move at all has to weigh "infinitely" much to stop what hits it.
    bool pinned = linear.isZero();
    body.setMassProps(pinned ? kPinnedMass : rb.mMass, ToBt(b.inertia));
    body.updateInertiaTensor();
    // The factors only limit later forces and impulses, so speed already present on a frozen axis
    // is removed here. With Y frozen, (3, 2, 0) becomes (3, 0, 0).
    body.setLinearVelocity(body.getLinearVelocity() * linear);
    body.setAngularVelocity(body.getAngularVelocity() * angular);
    body.setGravity(rb.mUseGravity ? ToBt(mGravity) : btVector3(0, 0, 0));
  }
  // Continuous modes are handled by StopFastBodies (Bullet's own sweep skips compounds).
  body.setCcdMotionThreshold(0.0f);
}

// Does nothing if the body already has a state. The new state is linked and stored before
// colliders and wheels are attached to it, and starts with only the placeholder shape.
void WorldImpl::AddBody(Rigidbody& rb) {
  if (rb.mState) return;
  auto owned = std::make_unique<BodyState>();
  BodyState& b = *owned;
  b.rigidbody = &rb;
  b.compound = std::make_unique<btCompoundShape>();
  b.placeholder = std::make_unique<btSphereShape>(0.01f);
  const SceneNode& n = rb.node();
  b.writtenPosition = b.previousPosition = n.position();
  b.writtenRotation = b.previousRotation = n.rotation();
  b.poseStamp = PoseStamp(n);
  b.compound->addChildShape(btTransform::getIdentity(), b.placeholder.get());
  // Mass and inertia are provisional here; the rebuild below replaces them through Reinsert.
  btRigidBody::btRigidBodyConstructionInfo info(rb.mMass, nullptr, b.compound.get(), btVector3(1, 1, 1));
  b.body = std::make_unique<btRigidBody>(info);
  b.body->setSleepingThresholds(kSleepLinear, kSleepAngular);
  b.body->setWorldTransform(ToBt(b.writtenPosition, b.writtenRotation));
  b.body->setUserPointer(&b.owner);
  b.owner.body = &b;
  b.kinematic = rb.mIsKinematic;
  rb.mState = &b;
  mBodies.push_back(std::move(owned));

  // Colliders below that belonged to nothing (or to a body further up) now join it.
  std::vector<ColliderState*> below;
  for (Collider* c : rb.owner().GetComponentsInChildren<Collider>(true))
    if (c->mState) below.push_back(c->mState);
  Reattach(below, nullptr);
  RebuildCompound(b);
  if (!b.kinematic) {
    // Has to follow the rebuild, which sets the factors used here to drop motion on frozen axes.
    b.body->setLinearVelocity(ToBt(rb.mVelocity) * b.body->getLinearFactor());
    b.body->setAngularVelocity(ToBt(rb.mAngularVelocity) * b.body->getAngularFactor());
  }
  for (WheelCollider* w : rb.owner().GetComponentsInChildren<WheelCollider>(true)) {
    if (!w->mState) continue;
    // Leaving and joining again lets a wheel that was simulated before this body existed be
    // attached anew.
    RemoveWheel(*w);
    AddWheel(*w);
  }
  PublishDrawPose(b);
}

// Dismantles the body in a fixed order: save its velocities, leave the world, forget contact pairs
// while the collider lists are intact, hand colliders and wheels on, and free the state last.
void WorldImpl::RemoveBody(Rigidbody& rb) {
  BodyState* b = rb.mState;
  if (!b) return;
  b->leaving = true;
  // Keep what it moved at: its colliders stay where the body left them.
  rb.mVelocity = FromBt(b->body->getLinearVelocity());
  rb.mAngularVelocity = FromBt(b->body->getAngularVelocity());
  if (b->inWorld) mWorld->removeRigidBody(b->body.get());
  b->inWorld = false;
  for (ColliderState* cs : b->children) ForgetPairs(cs);
  for (ColliderState* cs : b->triggers) ForgetPairs(cs);
  // Its colliders go to a body further up, or become static geometry.
  std::vector<ColliderState*> below(b->children.begin(), b->children.end());
  below.insert(below.end(), b->triggers.begin(), b->triggers.end());
  // Adds the remaining colliders below this object, skipping those already listed so that none is
  // reattached twice.
  for (Collider* c : rb.owner().GetComponentsInChildren<Collider>(true))
    if (c->mState && std::find(below.begin(), below.end(), c->mState) == below.end())
      below.push_back(c->mState);
  Reattach(below, b);
  for (WheelState* w : b->wheels) {
    // The wheel must drop its pointer to this body before the state is freed. It may end up with
    // no body at all, and it counts as airborne until a step finds ground again.
    w->body = FindBodyForWheel(*w->wheel, b);
    w->grounded = false;
    if (w->body) w->body->wheels.push_back(w);
    w->wheel->PublishDrawPose();
  }
  b->wheels.clear();
  rb.mState = nullptr;
  WithdrawBodyDrawPose(rb.node());
  // Destroys the BodyState, so b must not be used after this.
  std::erase_if(mBodies, [b](const std::unique_ptr<BodyState>& p) { return p.get() == b; });
}

// Enough for settings that leave the centre of mass alone. Without a state nothing happens, as
// AddBody reads the current values later.
void WorldImpl::BodyChanged(Rigidbody& rb) {
  if (BodyState* b = rb.mState) Reinsert(*b);
}

// Needs the full rebuild, since a moved centre of mass shifts the child offsets and the body's
// origin.
void WorldImpl::BodyMassChanged(Rigidbody& rb) {
  if (BodyState* b = rb.mState) RebuildCompound(*b);
}

}  // namespace pc::physics_internal
