#pragma once

#include "platform/core/Component.h"
#include "platform/math/Quaternion.h"
#include "platform/math/Vector3.h"

namespace pc {

class Collider;
class Rigidbody;

namespace physics_internal {
struct WheelState;
class WorldImpl;
}  // namespace physics_internal

// Tyre grip against slip: rises to (extremumSlip, extremumValue), falls to
// (asymptoteSlip, asymptoteValue) and stays there. Values are multiples of the
// wheel's load (a friction coefficient), then multiplied by `stiffness`.
// Forward slip is (wheel surface speed − ground speed) / max(|ground speed|, 1 m/s);
// sideways slip is the slip angle in radians.
struct WheelFrictionCurve {
  float extremumSlip = 0.4f;
  float extremumValue = 1.0f;
  float asymptoteSlip = 0.8f;
  float asymptoteValue = 0.5f;
  float stiffness = 1.0f;

  // Grip at |slip|, without the stiffness.
  float Evaluate(float slip) const;
};

// Suspension spring. With `targetPosition` the rest point along the travel
// (0 = fully extended, 1 = fully compressed), where the spring carries the
// wheel's share of the body's weight.
struct JointSpring {
  float spring = 35000.0f;  // [Units: N/m] [Limit: >= 0]
  float damper = 4500.0f;   // [Units: N s/m] [Limit: >= 0]
  float targetPosition = 0.5f;
};

struct WheelHit {
  Vector3 point;        // [Units: m] world contact point on the ground
  Vector3 normal;       // ground normal
  Vector3 forwardDir;   // rolling direction on the ground
  Vector3 sidewaysDir;  // to the right of the rolling direction
  float force = 0.0f;   // [Units: N] suspension force
  float forwardSlip = 0.0f;
  float sidewaysSlip = 0.0f;
  Collider* collider = nullptr;
};

// A wheel of the nearest Rigidbody up the hierarchy, simulated as a ray-cast
// suspension with slip-based tyre friction; it pushes its body every physics
// step. The suspension runs from `center` (fully compressed, in the object's
// local space) down the object's -y axis by `suspensionDistance`. The wheel
// steers about the object's y axis (positive turns right) and rolls about its
// x axis. It never touches its own body's colliders. Disabled, it does nothing
// and is not grounded.
class WheelCollider : public Component {
 public:
  WheelCollider();
  ~WheelCollider() override;

  // [Units: kg] [Limit: > 0] default 20
  float mass() const { return mMass; }
  void SetMass(float mass) { mMass = mass; }
  // [Units: m] [Limit: > 0] default 0.5
  float radius() const { return mRadius; }
  void SetRadius(float radius) { mRadius = radius; }
  // [Units: m] [Limit: >= 0] default 0.3
  float suspensionDistance() const { return mSuspensionDistance; }
  void SetSuspensionDistance(float distance);
  const JointSpring& suspensionSpring() const { return mSuspensionSpring; }
  void SetSuspensionSpring(const JointSpring& spring) { mSuspensionSpring = spring; }
  // Where suspension and tyre forces push the body, above the contact point along
  // the suspension. [Units: m] default 0
  float forceAppPointDistance() const { return mForceAppPointDistance; }
  void SetForceAppPointDistance(float distance) { mForceAppPointDistance = distance; }
  const Vector3& center() const { return mCenter; }
  void SetCenter(const Vector3& center);
  // Spin damping. [Units: N m s] default 0.25
  float wheelDampingRate() const { return mWheelDampingRate; }
  void SetWheelDampingRate(float rate) { mWheelDampingRate = rate; }

  // [Units: N m] positive drives forward.
  float motorTorque() const { return mMotorTorque; }
  void SetMotorTorque(float torque) { mMotorTorque = torque; }
  // [Units: N m] [Limit: >= 0]
  float brakeTorque() const { return mBrakeTorque; }
  void SetBrakeTorque(float torque) { mBrakeTorque = torque; }
  // [Units: degrees] positive turns right.
  float steerAngle() const { return mSteerAngle; }
  void SetSteerAngle(float degrees);

  const WheelFrictionCurve& forwardFriction() const { return mForwardFriction; }
  void SetForwardFriction(const WheelFrictionCurve& curve) { mForwardFriction = curve; }
  const WheelFrictionCurve& sidewaysFriction() const { return mSidewaysFriction; }
  void SetSidewaysFriction(const WheelFrictionCurve& curve) { mSidewaysFriction = curve; }

  // Ground contact as of the last physics step.
  bool isGrounded() const;
  bool GetGroundHit(WheelHit& hit) const;
  // [Units: rev/min] positive rolling forward.
  float rpm() const;
  // [Units: kg] the share of the body's mass this wheel carries.
  float sprungMass() const;
  // Pose for the wheel model: the wheel centre at its suspension travel, turned
  // by the steer angle and the spin. The same pose is published to the wheel's
  // node for drawing (NodeDrawPose) while the wheel is enabled.
  void GetWorldPose(Vector3& position, Quaternion& rotation) const;
  Rigidbody* attachedRigidbody() const;

  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class physics_internal::WorldImpl;
  // Refreshes what the renderer draws the wheel model at.
  void PublishDrawPose();

  float mMass = 20.0f;
  float mRadius = 0.5f;
  float mSuspensionDistance = 0.3f;
  JointSpring mSuspensionSpring;
  float mForceAppPointDistance = 0.0f;
  Vector3 mCenter;
  float mWheelDampingRate = 0.25f;
  float mMotorTorque = 0.0f;
  float mBrakeTorque = 0.0f;
  float mSteerAngle = 0.0f;
  WheelFrictionCurve mForwardFriction;
  WheelFrictionCurve mSidewaysFriction{0.2f, 1.0f, 0.5f, 0.75f, 1.0f};
  physics_internal::WheelState* mState = nullptr;
};

}  // namespace pc
