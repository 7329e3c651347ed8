#pragma once

namespace pc {

// The driving inputs of a traffic vehicle that drives itself, and the values
// the controller keeps between ticks.
struct AICarInputs {
  // [Limit: -1..1] Throttle; negative brakes or reverses.
  float InputAcceleration = 0.0f;
  // [Limit: 0..1]
  float InputBrake = 0.0f;
  // [Limit: -1..1] Steering; positive steers right.
  float InputHorizontal = 0.0f;
  // Reserved; zeroed when the vehicle is destroyed.
  float InputVertical = 0.0f;
  float InputNitro = 0.0f;
  bool IsHandbrakeActive = false;
  // [Units: mph] Signed forward speed, negative while reversing.
  float Speed = 0.0f;
  // [Limit: 0..1] Speed / MaxSpeed.
  float SpeedPercent = 0.0f;
  // [Units: N m] Drive torque demand.
  float WantedRPM = 0.0f;
  // [Limit: 0..1] WantedRPM / ForceAmount.
  float RPMPercent = 0.0f;
  // [Limit: -1..1] Steering correction from the obstacle rays.
  float RaycastHorizontalAdjustment = 0.0f;
  // Throttle factor from the centre obstacle ray.
  float RaycastSpeedAdjustment = 0.0f;
  // Backing out of an obstruction.
  bool WantToReverse = false;
  // [Units: s] Reverse decision timer.
  float WantToReverseTimer = 0.0f;
};

}  // namespace pc
