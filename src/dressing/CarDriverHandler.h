#pragma once

#include "platform/core/Component.h"
#include "platform/core/Object.h"
#include "platform/math/Quaternion.h"

namespace pc {

class Animator;
class CarController;
class SceneObject;

// The four objects the driver's hands and feet are pinned to; each may be empty.
struct IKPointsClass {
  Ref<SceneObject> RightHand;
  Ref<SceneObject> LeftHand;
  Ref<SceneObject> RightFoot;
  Ref<SceneObject> LeftFoot;
};

// Sits on a player car's driver figure, next to its Animator. Once per frame it
// turns the wheel grip `hands` (which carries the hand targets) with the
// player's steering, within a limit, and lets it spring back when the steering
// is near centre; in the animation pass it pins the figure's hands and feet to
// the targets in IKPoints. Main thread only.
class CarDriverHandler : public Component {
 public:
  // Steering beyond this (either way) turns the grip; within it the grip relaxes.
  static constexpr float kSteerDeadZone = 0.2f;

  // Turn rate factor of the grip.
  float Sensitivity = 5.0f;
  // Limit of the grip's turn, compared with the z component of its local
  // rotation quaternion against the rest rotation's (not an angle).
  float HandleTurnLimit = 0.2f;
  IKPointsClass IKPoints;
  bool IkActive = false;
  // The figure's animation controller, taken on wake-up.
  Ref<Animator> animator;
  // The grip turned with the steering; set on the template.
  Ref<SceneObject> hands;
  // The grip's local rotation on wake-up.
  Quaternion startHandsRot = Quaternion::identity();
  // [Units: deg] the last per-frame turn given to the grip.
  float rotateAmount = 0.0f;
  // The car controller at the root of the car, taken on wake-up.
  Ref<CarController> carController;

  // Puts the grip back to its rest rotation.
  void FncResetHandsRot();

  void Awake() override;
  void Update() override;
  void OnAnimatorIK(int layerIndex) override;
};

}  // namespace pc
