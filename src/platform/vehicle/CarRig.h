#pragma once

#include "platform/math/Vector3.h"

namespace pc {

class CarController;
class SceneObject;

// The shape of a standard four-wheeled car. Metres, kilograms, newtons.
struct CarRigSettings {
  // Body box around the car's origin; the origin sits at the body's centre.
  Vector3 bodySize{1.8f, 0.9f, 4.2f};
  float mass = 1200.0f;
  // Wheel mounts: half the track, half the wheelbase, and their height under
  // the origin (the top of each suspension).
  float halfTrack = 0.78f;
  float halfWheelbase = 1.35f;
  float mountHeight = -0.25f;
  float wheelRadius = 0.34f;
  float wheelMass = 20.0f;
  float suspensionDistance = 0.2f;
  // Height above the contact point where the tyre pushes the body; near the
  // centre of mass the tyres hardly roll the body. [Units: m]
  float forceAppPointDistance = 0.34f;
  // [Units: N/m, N s/m]
  float spring = 35000.0f;
  float damper = 4500.0f;
  // Layers of the body and the wheels.
  const char* bodyLayer = "Player";
  const char* wheelLayer = "Wheel";
  // A deformable body mesh the size of the body box.
  bool deformable = true;
};

// Builds a drivable car on an empty root object: a rigid body, a box collider
// for the body (child "Body", which also carries the deformable mesh), four
// wheel colliders (children "WheelFL", "WheelFR", "WheelRL", "WheelRR") and the
// car controller. Tests and the game's car templates start from it.
class CarRig {
 public:
  static CarController& Build(SceneObject& root, const CarRigSettings& settings = {});
};

}  // namespace pc
