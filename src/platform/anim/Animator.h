#pragma once

#include <array>

#include "platform/anim/TwoBoneIK.h"
#include "platform/core/Component.h"
#include "platform/math/Quaternion.h"
#include "platform/math/Vector3.h"

namespace pc {

class SceneNode;

// The four limbs a figure can pin with IK.
enum class AvatarIKGoal { LeftFoot, RightFoot, LeftHand, RightHand };
inline constexpr int kAvatarIKGoalCount = 4;
const char* AvatarIKGoalName(AvatarIKGoal goal);

// The animation controller of a figure. Each frame, in the animation pass
// (after LateUpdate), the figure takes its pose: every limb goes back to the
// pose it had when it was given to the controller. Then the engine calls the
// components' OnAnimatorIK, which set the IK goals, and before the frame is
// drawn each limb with a goal is solved with two-bone IK: its end moves toward
// the goal's position by the position weight and turns toward the goal's
// rotation by the rotation weight (0 keeps the pose, 1 reaches the goal).
// Goals and weights hold until they are changed. A disabled controller poses
// and solves nothing. Main thread only.
class Animator : public Component {
 public:
  // Makes `upper`, `lower`, `end` (each a child of the one before) the limb of
  // `goal`, with its present local rotations as its pose. The elbow or knee
  // bends toward `bendHint`, a direction in the space of this controller's
  // object (elbows out and down, knees forward and up). Empty joints clear the limb.
  void SetLimb(AvatarIKGoal goal, SceneNode* upper, SceneNode* lower, SceneNode* end,
               const Vector3& bendHint);
  bool HasLimb(AvatarIKGoal goal) const;

  // [Limit: 0..1, clamped]
  void SetIKPositionWeight(AvatarIKGoal goal, float weight);
  void SetIKRotationWeight(AvatarIKGoal goal, float weight);
  float GetIKPositionWeight(AvatarIKGoal goal) const { return Goal(goal).positionWeight; }
  float GetIKRotationWeight(AvatarIKGoal goal) const { return Goal(goal).rotationWeight; }
  // World space.
  void SetIKPosition(AvatarIKGoal goal, const Vector3& position);
  void SetIKRotation(AvatarIKGoal goal, const Quaternion& rotation);
  Vector3 GetIKPosition(AvatarIKGoal goal) const { return Goal(goal).position; }
  Quaternion GetIKRotation(AvatarIKGoal goal) const { return Goal(goal).rotation; }

  // The animation pass, called by the AnimationSystem: the pose, then (after the
  // IK callbacks) the IK solve.
  void ApplyPose();
  void ApplyIK();

  void OnEnable() override;
  void OnDisable() override;

 private:
  struct GoalState {
    IKChain chain;
    Quaternion restUpper, restLower, restEnd;
    Vector3 bendHint{0.0f, 0.0f, 1.0f};
    float positionWeight = 0.0f;
    float rotationWeight = 0.0f;
    Vector3 position;
    Quaternion rotation = Quaternion::identity();
  };
  GoalState& Goal(AvatarIKGoal goal) { return mGoals[static_cast<size_t>(goal)]; }
  const GoalState& Goal(AvatarIKGoal goal) const { return mGoals[static_cast<size_t>(goal)]; }

  std::array<GoalState, kAvatarIKGoalCount> mGoals;
};

}  // namespace pc
