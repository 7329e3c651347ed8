/*
 * Holds a rigid body's settings and passes them, with forces and poses, to and from Bullet. mState
 * is the world's record of the body and is null outside the world, so settings are kept in the
 * members and passed on only if that record exists. Velocities sit in the members until then;
 * afterwards they are read from and written to the Bullet body. Forces act on dynamic bodies,
 * while kinematic ones are steered by pose targets. The drawing poses are computed from the
 * written poses and the step timing.
 */
#include "platform/physics/Rigidbody.h"

#include <algorithm>

#include "platform/core/SceneNode.h"
#include "platform/core/Time.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/internal/WorldImpl.h"

namespace pc {

using physics_internal::FromBt;
using physics_internal::ToBt;

namespace {

// No record, no Bullet body and a kinematic body all give false, so the force methods can use the
// body after this one test.
bool Dynamic(const physics_internal::BodyState* s) {
  return s && s->body && !s->kinematic;
}

// Torque for an angular acceleration: world inertia × acceleration.
btVector3 InertiaTimes(const physics_internal::BodyState& s, const btVector3& v) {
  // The inertia is a diagonal in local axes, so the vector is turned into them, scaled per axis
  // and turned back. Unrotated, inertia (2, 3, 4) and acceleration (1, 1, 0) give torque (2, 3,
  // 0).
  const btMatrix3x3& basis = s.body->getWorldTransform().getBasis();
  btVector3 local = basis.transpose() * v;
  local *= ToBt(s.inertia);
  return basis * local;
}

}  // namespace

Rigidbody::Rigidbody() = default;

Rigidbody::~Rigidbody() {
  if (mState)
    if (PhysicsWorld* world = PhysicsWorld::Current()) world->impl().RemoveBody(*this);
}

void Rigidbody::OnEnable() {
  PhysicsWorld::Ensure().impl().AddBody(*this);
}

void Rigidbody::OnDisable() {
  if (mState)
    if (PhysicsWorld* world = PhysicsWorld::Current()) world->impl().RemoveBody(*this);
}

void Rigidbody::ApplySettings() {
  if (!mState) return;
  if (PhysicsWorld* world = PhysicsWorld::Current()) world->impl().ApplyBodySettings(*mState);
}

void Rigidbody::SetMass(float mass) {
  // The floor keeps the mass above zero, which Bullet would read as a static body.
  mMass = std::max(mass, 1e-7f);
  if (mState)
    if (PhysicsWorld* world = PhysicsWorld::Current()) world->impl().BodyMassChanged(*this);
}

void Rigidbody::SetDrag(float drag) {
  // Negative damping would add speed, so it becomes 0.
  mDrag = std::max(drag, 0.0f);
}

void Rigidbody::SetAngularDrag(float angularDrag) {
  mAngularDrag = std::max(angularDrag, 0.0f);
}

Vector3 Rigidbody::velocity() const {
  return mState && mState->body ? FromBt(mState->body->getLinearVelocity()) : mVelocity;
}

void Rigidbody::SetVelocity(const Vector3& v) {
  if (!mState) {
    mVelocity = v;
    return;
  }
  // A kinematic body's velocity comes from its motion, so a value set here is dropped, not kept
  // for later.
  if (mState->kinematic) return;
  // setLinearVelocity does not apply the linear factor itself, so it is multiplied in here: factor
  // (1, 0, 1) turns (3, 4, 5) into (3, 0, 5).
  mState->body->setLinearVelocity(ToBt(v) * mState->body->getLinearFactor());
  // Setting zero does not wake the body, so stopping a sleeping one leaves it asleep.
  if (v != Vector3::zero()) WakeUp();
  // Extrapolated drawing depends on the velocity, so the drawn pose is published again.
  if (mInterpolation == RigidbodyInterpolation::Extrapolate) physics_internal::PublishDrawPose(*mState);
}

Vector3 Rigidbody::angularVelocity() const {
  return mState && mState->body ? FromBt(mState->body->getAngularVelocity()) : mAngularVelocity;
}

void Rigidbody::SetAngularVelocity(const Vector3& w) {
  if (!mState) {
    mAngularVelocity = w;
    return;
  }
  if (mState->kinematic) return;
  mState->body->setAngularVelocity(ToBt(w) * mState->body->getAngularFactor());
  if (w != Vector3::zero()) WakeUp();
  if (mInterpolation == RigidbodyInterpolation::Extrapolate) physics_internal::PublishDrawPose(*mState);
}

void Rigidbody::SetMaxAngularVelocity(float maxAngularVelocity) {
  mMaxAngularVelocity = std::max(maxAngularVelocity, 0.0f);
}

Vector3 Rigidbody::centerOfMass() const {
  if (mState) return mState->com;
  return mCenterOfMassSet ? mCenterOfMass : Vector3::zero();
}

void Rigidbody::SetCenterOfMass(const Vector3& localCenter) {
  mCenterOfMass = localCenter;
  mCenterOfMassSet = true;
  if (mState)
    if (PhysicsWorld* world = PhysicsWorld::Current()) world->impl().BodyMassChanged(*this);
}

void Rigidbody::ResetCenterOfMass() {
  // The stored centre stays in its member but is ignored while the flag is false.
  mCenterOfMassSet = false;
  if (mState)
    if (PhysicsWorld* world = PhysicsWorld::Current()) world->impl().BodyMassChanged(*this);
}

Vector3 Rigidbody::worldCenterOfMass() const {
  if (mState && mState->body) return FromBt(mState->body->getCenterOfMassPosition());
  return node().TransformPoint(centerOfMass());
}

Vector3 Rigidbody::inertiaTensor() const {
  return mState ? mState->inertia : Vector3::zero();
}

void Rigidbody::SetUseGravity(bool useGravity) {
  mUseGravity = useGravity;
  ApplySettings();
}

void Rigidbody::SetKinematic(bool kinematic) {
  if (mIsKinematic == kinematic) return;
  mIsKinematic = kinematic;
  if (mState)
    if (PhysicsWorld* world = PhysicsWorld::Current()) world->impl().BodyChanged(*this);
}

void Rigidbody::SetDetectCollisions(bool detect) {
  if (mDetectCollisions == detect) return;
  mDetectCollisions = detect;
  if (mState)
    if (PhysicsWorld* world = PhysicsWorld::Current()) world->impl().BodyChanged(*this);
}

void Rigidbody::SetInterpolation(RigidbodyInterpolation interpolation) {
  // Turning drawing between steps on from None starts both ends of the blend at the last written
  // pose, so the first blend cannot begin from an older one.
  if (interpolation != RigidbodyInterpolation::None && mInterpolation == RigidbodyInterpolation::None &&
      mState) {
    mState->previousPosition = mState->writtenPosition;
    mState->previousRotation = mState->writtenRotation;
  }
  mInterpolation = interpolation;
  if (mState) physics_internal::PublishDrawPose(*mState);
}

void Rigidbody::SetCollisionDetectionMode(CollisionDetectionMode mode) {
  mCollisionDetectionMode = mode;
  ApplySettings();
}

void Rigidbody::SetConstraints(RigidbodyConstraints constraints) {
  mConstraints = constraints;
  ApplySettings();
}

void Rigidbody::SetSolverIterations(int iterations) {
  mSolverIterations = std::clamp(iterations, 1, 255);
}

void Rigidbody::SetSolverVelocityIterations(int iterations) {
  mSolverVelocityIterations = std::clamp(iterations, 1, 255);
}

void Rigidbody::AddForce(const Vector3& force, ForceMode mode) {
  if (!Dynamic(mState)) return;
  btRigidBody& b = *mState->body;
  btVector3 f = ToBt(force);
  switch (mode) {
    case ForceMode::Force:
      b.applyCentralForce(f);
      break;
    case ForceMode::Acceleration:
      // Multiplying by the mass cancels Bullet's division by it: 3 m/s^2 on 2 kg is applied as 6
      // N.
      b.applyCentralForce(f * mMass);
      break;
    case ForceMode::Impulse:
      b.applyCentralImpulse(f);
      break;
    case ForceMode::VelocityChange:
      // Bullet's force and impulse calls apply the linear factor themselves; a velocity set
      // directly needs it here.
      b.setLinearVelocity(b.getLinearVelocity() + f * b.getLinearFactor());
      break;
  }
  // A sleeping body would not be moved by the force, so it is woken and any earlier sleep request
  // is dropped.
  b.activate(true);
  mSleepRequested = false;
}

void Rigidbody::AddRelativeForce(const Vector3& force, ForceMode mode) {
  AddForce(node().TransformDirection(force), mode);
}

void Rigidbody::AddTorque(const Vector3& torque, ForceMode mode) {
  if (!Dynamic(mState)) return;
  btRigidBody& b = *mState->body;
  btVector3 t = ToBt(torque);
  switch (mode) {
    case ForceMode::Force:
      b.applyTorque(t);
      break;
    case ForceMode::Acceleration:
      // Scaling by the inertia gives the same angular acceleration whatever the body's mass and
      // shape.
      b.applyTorque(InertiaTimes(*mState, t));
      break;
    case ForceMode::Impulse:
      b.applyTorqueImpulse(t);
      break;
    case ForceMode::VelocityChange:
      b.setAngularVelocity(b.getAngularVelocity() + t * b.getAngularFactor());
      break;
  }
  b.activate(true);
  mSleepRequested = false;
}

void Rigidbody::AddRelativeTorque(const Vector3& torque, ForceMode mode) {
  AddTorque(node().TransformDirection(torque), mode);
}

void Rigidbody::AddForceAtPosition(const Vector3& force, const Vector3& position, ForceMode mode) {
  if (!Dynamic(mState)) return;
  btRigidBody& b = *mState->body;
  btVector3 f = ToBt(force);
  // Bullet wants the offset from the centre of mass in world axes, not the world point itself.
  btVector3 rel = ToBt(position) - b.getCenterOfMassPosition();
  switch (mode) {
    case ForceMode::Force:
      b.applyForce(f, rel);
      break;
    case ForceMode::Acceleration:
      b.applyForce(f * mMass, rel);
      break;
    case ForceMode::Impulse:
      b.applyImpulse(f, rel);
      break;
    case ForceMode::VelocityChange:
      // Mass times the change is an impulse that alters the linear velocity by f on free axes; the
      // spin it adds still depends on the inertia.
      b.applyImpulse(f * mMass, rel);
      break;
  }
  b.activate(true);
  mSleepRequested = false;
}

Vector3 Rigidbody::GetPointVelocity(const Vector3& worldPoint) const {
  if (!mState || !mState->body)
    return mVelocity + Vector3::Cross(mAngularVelocity, worldPoint - worldCenterOfMass());
  const btRigidBody& b = *mState->body;
  return FromBt(b.getVelocityInLocalPoint(ToBt(worldPoint) - b.getCenterOfMassPosition()));
}

void Rigidbody::Sleep() {
  // Recorded before the dynamic test, so IsSleeping can still answer for a body that is kinematic
  // or outside the world.
  mSleepRequested = true;
  if (!Dynamic(mState)) return;
  btRigidBody& b = *mState->body;
  b.setLinearVelocity(btVector3(0, 0, 0));
  b.setAngularVelocity(btVector3(0, 0, 0));
  // Forces added earlier for the next step are dropped too, so they cannot act on the body later.
  b.clearForces();
  b.setActivationState(ISLAND_SLEEPING);
}

void Rigidbody::WakeUp() {
  mSleepRequested = false;
  if (mState && mState->body && !mState->kinematic) mState->body->activate(true);
}

bool Rigidbody::IsSleeping() const {
  if (!Dynamic(mState)) return mSleepRequested;
  return mState->body->getActivationState() == ISLAND_SLEEPING;
}

void Rigidbody::MovePosition(const Vector3& position) {
  if (mState && mState->kinematic) {
    // Only the target is recorded here; the node keeps its old pose until the world acts on it. A
    // body outside the world takes the other branch and teleports, even if set kinematic.
    mState->hasMovePosition = true;
    mState->movePosition = position;
    mSleepRequested = false;
  } else {
    node().SetPosition(position);
  }
}

void Rigidbody::MoveRotation(const Quaternion& rotation) {
  if (mState && mState->kinematic) {
    mState->hasMoveRotation = true;
    mState->moveRotation = rotation.normalized();
    mSleepRequested = false;
  } else {
    node().SetRotation(rotation);
  }
}

Vector3 Rigidbody::position() const {
  return node().position();
}

Quaternion Rigidbody::rotation() const {
  return node().rotation();
}

namespace {
float StepFraction() {
  float fixedDt = Time::fixedDeltaTime();
  // Without a usable step length there is nothing to divide by, and 1 makes interpolation return
  // the last written pose.
  if (fixedDt <= 0.0f) return 1.0f;
  // With a step of 0.02 s, a fixed time of 1.00 and a time of 1.005, the fraction is 0.25.
  // Clamping stops drawing from running more than one step ahead.
  float alpha = static_cast<float>((Time::time() - Time::fixedTime()) / fixedDt);
  return std::clamp(alpha, 0.0f, 1.0f);
}
}  // namespace

Vector3 Rigidbody::interpolatedPosition() const {
  if (!mState || mInterpolation == RigidbodyInterpolation::None) return position();
  float alpha = StepFraction();
  if (mInterpolation == RigidbodyInterpolation::Extrapolate)
    return mState->writtenPosition + velocity() * (alpha * Time::fixedDeltaTime());
  // Interpolation draws up to one step late but stays between known poses, while extrapolation
  // guesses ahead from the velocity.
  return Vector3::LerpUnclamped(mState->previousPosition, mState->writtenPosition, alpha);
}

Quaternion Rigidbody::interpolatedRotation() const {
  if (!mState || mInterpolation == RigidbodyInterpolation::None) return rotation();
  float alpha = StepFraction();
  if (mInterpolation == RigidbodyInterpolation::Extrapolate) {
    // The vector's direction is the turning axis and its length the angle in radians: 2 rad/s for
    // half of a 0.02 s step gives 0.02.
    Vector3 w = angularVelocity() * (alpha * Time::fixedDeltaTime());
    float angle = w.magnitude();
    // Too small a turn to see, and returning here avoids dividing by a zero angle below.
    if (angle < 1e-6f) return mState->writtenRotation;
    // The angle goes from radians to degrees. The extra turn is multiplied on the left because its
    // axis is in world space.
    return Quaternion::AngleAxis(angle * 57.2957795f, w / angle) * mState->writtenRotation;
  }
  return Quaternion::Slerp(mState->previousRotation, mState->writtenRotation, alpha);
}

}  // namespace pc
