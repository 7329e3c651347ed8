#pragma once

#include <array>
#include <functional>

#include "platform/math/Vector3.h"
#include "platform/physics/WheelCollider.h"

namespace pc {

class SceneObject;

// The four wheels of a car, as the player's cars and the traffic vehicles share
// them. Metres, kilograms, newtons.
struct WheelRigSettings {
  // Where each wheel's suspension is mounted (its top), in the car's own space,
  // in the order front left, front right, rear left, rear right.
  std::array<Vector3, 4> mounts{};
  // [Units: m] [Limit: > 0]
  float radius = 0.34f;
  // [Units: kg] [Limit: > 0]
  float mass = 20.0f;
  // [Units: m] [Limit: >= 0] Travel of the suspension below the mount.
  float suspensionDistance = 0.2f;
  // [Units: m] Height above the contact point where the tyre pushes the body;
  // the nearer the centre of mass, the less the tyres roll the body.
  float forceAppPointDistance = 0.34f;
  JointSpring spring;
  // The wheel collider's own curves unless a car says otherwise.
  WheelFrictionCurve forwardFriction;
  WheelFrictionCurve sidewaysFriction{0.2f, 1.0f, 0.5f, 0.75f, 1.0f};
  const char* layer = "Wheel";
};

// Builds the four wheel colliders as children "WheelFL", "WheelFR", "WheelRL",
// "WheelRR" of a car's root, in that order.
class WheelRig {
 public:
  static constexpr std::array<const char*, 4> kNames = {"WheelFL", "WheelFR", "WheelRL", "WheelRR"};

  // Called right after each wheel is made, before the next one, so a caller can
  // hang what rides on the wheel (its tyre model) in build order. `index` counts
  // in the order of WheelRigSettings::mounts.
  using OnWheel = std::function<void(int index, SceneObject& mount, WheelCollider& wheel)>;

  static std::array<WheelCollider*, 4> Build(SceneObject& root, const WheelRigSettings& settings,
                                             const OnWheel& onWheel = {});
};

}  // namespace pc
