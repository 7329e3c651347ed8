#pragma once

#include <vector>

#include "platform/core/Object.h"
#include "platform/math/Vector3.h"

namespace pc {

class SceneObject;
class WheelCollider;

// A traffic vehicle's driving tuning, authored on its template. Slip and Drag
// are live values the controller moves while the vehicle drives itself.
struct AICarVehicleConfig {
  // Visual wheel objects; entries 0 and 1 are the steered front wheels.
  std::vector<Ref<SceneObject>> WheelTransforms;
  // [Units: degrees] Local Euler angles of the front / rear wheel colliders'
  // objects, recorded by Setup (the rear ones are only recorded).
  std::vector<Vector3> FrontWheelsInitalRotations;
  std::vector<Vector3> RearWheelsInitialRotations;
  // Steered, half-driven wheels.
  std::vector<Ref<WheelCollider>> FrontWheels;
  // Driven wheels.
  std::vector<Ref<WheelCollider>> RearWheels;
  // [Units: m] Added to the body's centre of mass by Setup.
  Vector3 CenterOfMass;
  // Base tyre stiffnesses; with 0 a vehicle has no grip, so templates set them.
  float ForwardStiffness = 0.0f;
  float SidewaysStiffness = 0.0f;
  // [Units: 1/s] Base linear drag of the body.
  float RigidbodyDrag = 0.05f;
  // Reserved; nothing reads or writes it.
  float DamageTaken = 0.0f;
  // [Units: degrees] Full-lock steering angle.
  float MaxSteer = 20.0f;
  // [Units: mph] Top speed of the throttle and steering limits.
  float MaxSpeed = 80.0f;
  // Speed fraction in the steering-limit formula.
  float SpeedPercentLimitSteer = 0.7f;
  // Lower bound of the steering-limit factor.
  float MaxSteerLimit = 0.9f;
  // Live divisor of both tyre stiffnesses (0.35 when braking against motion).
  float Slip = 1.0f;
  // Live multiplier of RigidbodyDrag, eased back to 1.
  float Drag = 1.0f;
  // [Units: N m] Torque scale of drive and brakes.
  float ForceAmount = 5500.0f;
};

}  // namespace pc
