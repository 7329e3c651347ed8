/*
 * Evaluates tyre grip curves and ties a wheel to the physics world. Enabling hands the wheel to
 * the world; from then on the queries read the state behind mState, which the simulation step
 * fills, and without a state they answer with neutral defaults. Setters that move the drawn wheel
 * also republish its draw pose.
 */
#include "platform/physics/WheelCollider.h"

#include <cmath>

#include "platform/core/SceneNode.h"
#include "platform/math/Mathf.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/internal/WorldImpl.h"

namespace pc {

float WheelFrictionCurve::Evaluate(float slip) const {
  float s = std::fabs(slip);
  // A peak at zero slip would divide by zero below, so the curve becomes a plain step.
  if (extremumSlip <= 0.0f) return s <= asymptoteSlip ? extremumValue : asymptoteValue;
  if (s <= extremumSlip) return extremumValue * (s / extremumSlip);
  if (s >= asymptoteSlip || asymptoteSlip <= extremumSlip) return asymptoteValue;
  // Smoothstep from peak to tail, level at both ends. With the default curve, slip 0.6 gives t =
  // 0.5 and a grip of 0.75.
  float t = (s - extremumSlip) / (asymptoteSlip - extremumSlip);
  float smooth = t * t * (3.0f - 2.0f * t);
  return extremumValue + (asymptoteValue - extremumValue) * smooth;
}

WheelCollider::WheelCollider() = default;

WheelCollider::~WheelCollider() {
  if (mState)
    if (PhysicsWorld* world = PhysicsWorld::Current()) world->impl().RemoveWheel(*this);
}

void WheelCollider::OnEnable() {
  PhysicsWorld::Ensure().impl().AddWheel(*this);
}

void WheelCollider::OnDisable() {
  if (mState)
    if (PhysicsWorld* world = PhysicsWorld::Current()) world->impl().RemoveWheel(*this);
}

bool WheelCollider::isGrounded() const {
  return mState && mState->grounded;
}

bool WheelCollider::GetGroundHit(WheelHit& hit) const {
  if (!mState || !mState->grounded) return false;
  hit = mState->hit;
  // The step keeps the collider apart from the stored hit, so the pointer is filled in here.
  hit.collider = mState->hitCollider.get();
  return true;
}

float WheelCollider::rpm() const {
  return mState ? mState->angularVelocity * 60.0f / (2.0f * Mathf::PI) : 0.0f;
}

float WheelCollider::sprungMass() const {
  return mState ? mState->sprungMass : 0.0f;
}

void WheelCollider::GetWorldPose(Vector3& position, Quaternion& rotation) const {
  const SceneNode& n = node();
  Quaternion q = n.rotation();
  Vector3 top = n.TransformPoint(mCenter);
  // Off the ground the wheel hangs at full travel, 0.3 m below the top by default.
  float length = mState && mState->grounded ? mState->suspensionLength : mSuspensionDistance;
  float spin = mState ? mState->spinDegrees : 0.0f;
  position = top - (q * Vector3::up()) * length;
  rotation = q * Quaternion::Euler(spin, mSteerAngle, 0.0f);
}

void WheelCollider::SetSuspensionDistance(float distance) {
  mSuspensionDistance = distance;
  PublishDrawPose();
}

void WheelCollider::SetCenter(const Vector3& center) {
  mCenter = center;
  PublishDrawPose();
}

void WheelCollider::SetSteerAngle(float degrees) {
  mSteerAngle = degrees;
  PublishDrawPose();
}

// As GetWorldPose, in the wheel node's own terms.
void WheelCollider::PublishDrawPose() {
  // Without a state nothing is published, but the setters have already kept their values.
  if (!mState) return;
  NodeDrawPose& d = node().EditDrawPose();
  d.wheel = true;
  d.wheelCenter = mCenter;
  d.wheelDrop = mState->grounded ? mState->suspensionLength : mSuspensionDistance;
  d.wheelSpinDegrees = mState->spinDegrees;
  d.wheelSteerDegrees = mSteerAngle;
}

Rigidbody* WheelCollider::attachedRigidbody() const {
  return mState && mState->body ? mState->body->rigidbody : nullptr;
}

}  // namespace pc
