#pragma once

namespace pc {

// One frame of the driver's controls, as the on-screen controls hand them to a car.
struct DriveInput {
  // Accelerator: > 0 drives forward; < 0 brakes a car that rolls forward and
  // reverses one that stands or rolls back. [Limit: -1..1]
  float throttle = 0.0f;
  // Foot brake only, never reverses. [Limit: 0..1]
  float brake = 0.0f;
  // -1 full left, 1 full right. [Limit: -1..1]
  float steer = 0.0f;
  bool handbrake = false;
};

}  // namespace pc
