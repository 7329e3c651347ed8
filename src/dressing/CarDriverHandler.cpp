/*
 * Turns the grip with the car's steering and pins the driver's limbs to their targets. The rest
 * rotation recorded on waking serves as the centre of the turn limit, the pose to ease back to and
 * the one a reset restores.
 */
#include "dressing/CarDriverHandler.h"

#include <algorithm>
#include <cmath>

#include "platform/anim/Animator.h"
#include "platform/core/SceneNode.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Time.h"
#include "platform/vehicle/CarController.h"

namespace pc {

void CarDriverHandler::Awake() {
  animator = GetComponent<Animator>();
  if (SceneObject* grip = hands.get()) startHandsRot = grip->node().localRotation();
  carController = owner().rootObject().GetComponent<CarController>();
}

void CarDriverHandler::Update() {
  CarController* car = carController.get();
  SceneObject* grip = hands.get();
  if (!car || !grip) return;
  const float s = car->steerInput();
  const float dt = Time::deltaTime();
  SceneNode& node = grip->node();
  if (s > kSteerDeadZone || s < -kSteerDeadZone) {
    // With an identity rest rotation and turns about z alone, z is the sine of half the angle, so
    // 0.2 is about 23 degrees.
    if (std::fabs(node.localRotation().z - startHandsRot.z) < HandleTurnLimit) {
      // Steering 1 at sensitivity 5 over 0.02 s gives -2 degrees; the cap holds a long frame to
      // -10.
      rotateAmount = s * Sensitivity * -2.0f * std::min(1.0f, dt * 10.0f);
      node.Rotate({0.0f, 0.0f, rotateAmount});
    }
  } else {
    node.SetLocalRotation(Quaternion::Lerp(node.localRotation(), startHandsRot, std::min(1.0f, dt * 5.0f)));
  }
}

void CarDriverHandler::OnAnimatorIK(int layerIndex) {
  (void)layerIndex;
  Animator* anim = animator.get();
  if (!anim || !anim->enabled()) return;
  const struct {
    AvatarIKGoal goal;
    const Ref<SceneObject>& target;
  } goals[] = {{AvatarIKGoal::RightHand, IKPoints.RightHand},
               {AvatarIKGoal::LeftHand, IKPoints.LeftHand},
               {AvatarIKGoal::RightFoot, IKPoints.RightFoot},
               {AvatarIKGoal::LeftFoot, IKPoints.LeftFoot}};
  // Zero weights are still written when IK is off, so the limbs go back to the animation.
  const float weight = IkActive ? 1.0f : 0.0f;
  for (const auto& g : goals) {
    anim->SetIKPositionWeight(g.goal, weight);
    anim->SetIKRotationWeight(g.goal, weight);
    if (!IkActive) continue;
    if (SceneObject* target = g.target.get()) {
      anim->SetIKPosition(g.goal, target->node().position());
      anim->SetIKRotation(g.goal, target->node().rotation());
    }
  }
}

void CarDriverHandler::FncResetHandsRot() {
  if (SceneObject* grip = hands.get()) grip->node().SetLocalRotation(startHandsRot);
}

}  // namespace pc
