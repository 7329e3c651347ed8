#pragma once

#include <cstdint>

#include "platform/core/Component.h"
#include "platform/math/Quaternion.h"
#include "platform/math/Vector3.h"

namespace pc {

namespace physics_internal {
struct BodyState;
class WorldImpl;
}  // namespace physics_internal

enum class ForceMode {
  Force,          // [N] continuous, scaled by the step and the mass
  Acceleration,   // [m/s^2] continuous, regardless of mass
  Impulse,        // [N s] at once, scaled by the mass
  VelocityChange  // [m/s] at once, regardless of mass
};

enum class RigidbodyInterpolation { None, Interpolate, Extrapolate };

enum class CollisionDetectionMode { Discrete, Continuous, ContinuousDynamic, ContinuousSpeculative };

// Axes a body may not move along or turn about (world axes), as bit flags.
enum class RigidbodyConstraints : uint32_t {
  None = 0,
  FreezePositionX = 1u << 1,
  FreezePositionY = 1u << 2,
  FreezePositionZ = 1u << 3,
  FreezeRotationX = 1u << 4,
  FreezeRotationY = 1u << 5,
  FreezeRotationZ = 1u << 6,
  FreezePosition = (1u << 1) | (1u << 2) | (1u << 3),
  FreezeRotation = (1u << 4) | (1u << 5) | (1u << 6),
  FreezeAll = FreezePosition | FreezeRotation,
};
constexpr RigidbodyConstraints operator|(RigidbodyConstraints a, RigidbodyConstraints b) {
  return static_cast<RigidbodyConstraints>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}
constexpr RigidbodyConstraints operator&(RigidbodyConstraints a, RigidbodyConstraints b) {
  return static_cast<RigidbodyConstraints>(static_cast<uint32_t>(a) & static_cast<uint32_t>(b));
}
constexpr RigidbodyConstraints operator~(RigidbodyConstraints a) {
  return static_cast<RigidbodyConstraints>(~static_cast<uint32_t>(a) &
                                           static_cast<uint32_t>(RigidbodyConstraints::FreezeAll));
}
constexpr bool HasFlag(RigidbodyConstraints set, RigidbodyConstraints flag) {
  return (static_cast<uint32_t>(set) & static_cast<uint32_t>(flag)) != 0;
}

// A body moved by the physics world: its node follows the simulation after
// every physics step. The colliders of its object and of its children (up to
// the next Rigidbody below) form its shape. Settings may be changed at any time,
// also before the body is in the world.
//
// Moving its node from game code is a teleport: the body is put there at the
// next step (keeping its velocity when dynamic). A kinematic body is moved only
// by game code (its node, or MovePosition/MoveRotation); its velocity is derived
// from that motion over each step, so it pushes dynamic bodies and reports
// impact speeds as if it had driven there.
class Rigidbody : public Component {
 public:
  Rigidbody();
  ~Rigidbody() override;

  // [Units: kg] [Limit: > 0] default 1
  float mass() const { return mMass; }
  void SetMass(float mass);
  // Linear damping: the velocity shrinks by drag × step each step. [Units: 1/s] [Limit: >= 0] default 0
  float drag() const { return mDrag; }
  void SetDrag(float drag);
  // [Units: 1/s] [Limit: >= 0] default 0.05
  float angularDrag() const { return mAngularDrag; }
  void SetAngularDrag(float angularDrag);

  // [Units: m/s] world space. For a kinematic body: its motion over the last step.
  Vector3 velocity() const;
  void SetVelocity(const Vector3& velocity);
  // [Units: rad/s] world space, about the centre of mass.
  Vector3 angularVelocity() const;
  void SetAngularVelocity(const Vector3& angularVelocity);
  // [Units: rad/s] default 50
  float maxAngularVelocity() const { return mMaxAngularVelocity; }
  void SetMaxAngularVelocity(float maxAngularVelocity);

  // [Units: m] in the body's local space. Computed from the colliders until set.
  Vector3 centerOfMass() const;
  void SetCenterOfMass(const Vector3& localCenter);
  // Back to the centre computed from the colliders.
  void ResetCenterOfMass();
  Vector3 worldCenterOfMass() const;
  // [Units: kg m^2] diagonal of the inertia tensor in the body's local space.
  Vector3 inertiaTensor() const;

  bool useGravity() const { return mUseGravity; }
  void SetUseGravity(bool useGravity);
  bool isKinematic() const { return mIsKinematic; }
  void SetKinematic(bool kinematic);
  void SetIsKinematic(bool kinematic) { SetKinematic(kinematic); }
  // Whether the body's colliders take part in contacts and trigger events at all.
  bool detectCollisions() const { return mDetectCollisions; }
  void SetDetectCollisions(bool detect);
  // With interpolation the renderer draws the pose between the last two steps
  // (interpolatedPosition / interpolatedRotation, published to the node as its
  // NodeDrawPose); the node holds the last step.
  RigidbodyInterpolation interpolation() const { return mInterpolation; }
  void SetInterpolation(RigidbodyInterpolation interpolation);
  // Continuous modes sweep the body between steps so fast bodies do not tunnel.
  CollisionDetectionMode collisionDetectionMode() const { return mCollisionDetectionMode; }
  void SetCollisionDetectionMode(CollisionDetectionMode mode);
  RigidbodyConstraints constraints() const { return mConstraints; }
  void SetConstraints(RigidbodyConstraints constraints);
  // Contact solver passes for this body; the world runs as many as its most
  // demanding awake body asks for. [Limit: 1..255] defaults 6 and 1
  int solverIterations() const { return mSolverIterations; }
  void SetSolverIterations(int iterations);
  int solverVelocityIterations() const { return mSolverVelocityIterations; }
  void SetSolverVelocityIterations(int iterations);

  // Forces. Continuous modes act during the next step; Impulse and
  // VelocityChange change the velocity at once. Ignored while kinematic.
  void AddForce(const Vector3& force, ForceMode mode = ForceMode::Force);
  // `force` in the body's local space.
  void AddRelativeForce(const Vector3& force, ForceMode mode = ForceMode::Force);
  // [Units: N m] world space (or the angular equivalents of the modes).
  void AddTorque(const Vector3& torque, ForceMode mode = ForceMode::Force);
  void AddRelativeTorque(const Vector3& torque, ForceMode mode = ForceMode::Force);
  // A force at a world point: also turns the body about its centre of mass.
  void AddForceAtPosition(const Vector3& force, const Vector3& position, ForceMode mode = ForceMode::Force);
  // [Units: m/s] velocity of the body at a world point.
  Vector3 GetPointVelocity(const Vector3& worldPoint) const;

  // A sleeping body is not simulated until something touches it, a force or a
  // velocity is applied, or WakeUp.
  void Sleep();
  void WakeUp();
  bool IsSleeping() const;

  // Kinematic moves: the body reaches the pose at the next step, its velocity
  // coming from the motion. On a dynamic body they teleport.
  void MovePosition(const Vector3& position);
  void MoveRotation(const Quaternion& rotation);

  // Node pose (world).
  Vector3 position() const;
  Quaternion rotation() const;
  // Pose for drawing: between the last two steps with interpolation, else the node pose.
  Vector3 interpolatedPosition() const;
  Quaternion interpolatedRotation() const;

  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class physics_internal::WorldImpl;
  void ApplySettings();

  float mMass = 1.0f;
  float mDrag = 0.0f;
  float mAngularDrag = 0.05f;
  float mMaxAngularVelocity = 50.0f;
  Vector3 mVelocity;         // while not in the world
  Vector3 mAngularVelocity;  // while not in the world
  Vector3 mCenterOfMass;
  bool mCenterOfMassSet = false;
  bool mUseGravity = true;
  bool mIsKinematic = false;
  bool mDetectCollisions = true;
  bool mSleepRequested = false;
  RigidbodyInterpolation mInterpolation = RigidbodyInterpolation::None;
  CollisionDetectionMode mCollisionDetectionMode = CollisionDetectionMode::Discrete;
  RigidbodyConstraints mConstraints = RigidbodyConstraints::None;
  int mSolverIterations = 6;
  int mSolverVelocityIterations = 1;
  physics_internal::BodyState* mState = nullptr;
};

}  // namespace pc
