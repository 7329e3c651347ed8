/*
 * Keeps a limb, its rest rotations and its IK settings for each goal, and applies them in two
 * passes. ApplyPose must come before ApplyIK in each frame, because the solve blends from wherever
 * the joints stand. OnEnable and OnDisable join and leave the AnimationSystem that calls both.
 */
#include "platform/anim/Animator.h"

#include <algorithm>

#include "platform/anim/AnimationSystem.h"
#include "platform/core/Runtime.h"
#include "platform/core/SceneNode.h"
#include "platform/core/SceneObject.h"

namespace pc {

const char* AvatarIKGoalName(AvatarIKGoal goal) {
  switch (goal) {
    case AvatarIKGoal::LeftFoot:
      return "LeftFoot";
    case AvatarIKGoal::RightFoot:
      return "RightFoot";
    case AvatarIKGoal::LeftHand:
      return "LeftHand";
    case AvatarIKGoal::RightHand:
      return "RightHand";
  }
  return "";
}

void Animator::SetLimb(AvatarIKGoal goal, SceneNode* upper, SceneNode* lower, SceneNode* end,
                       const Vector3& bendHint) {
  GoalState& g = Goal(goal);
  if (!upper || !lower || !end) {
    // Clears the joints alone; weights and goals stay and apply again to the next limb.
    g.chain = {};
    return;
  }
  // The rest pose is read here, so a call while IK still bends the limb would keep the bent pose
  // as the rest.
  g.chain = {upper, lower, end};
  g.restUpper = upper->localRotation();
  g.restLower = lower->localRotation();
  g.restEnd = end->localRotation();
  g.bendHint = bendHint;
}

bool Animator::HasLimb(AvatarIKGoal goal) const {
  return Goal(goal).chain.upper != nullptr;
}

void Animator::SetIKPositionWeight(AvatarIKGoal goal, float weight) {
  Goal(goal).positionWeight = std::clamp(weight, 0.0f, 1.0f);
}

void Animator::SetIKRotationWeight(AvatarIKGoal goal, float weight) {
  Goal(goal).rotationWeight = std::clamp(weight, 0.0f, 1.0f);
}

void Animator::SetIKPosition(AvatarIKGoal goal, const Vector3& position) {
  Goal(goal).position = position;
}

void Animator::SetIKRotation(AvatarIKGoal goal, const Quaternion& rotation) {
  Goal(goal).rotation = rotation;
}

void Animator::ApplyPose() {
  for (GoalState& g : mGoals) {
    if (!g.chain.upper) continue;
    g.chain.upper->SetLocalRotation(g.restUpper);
    g.chain.lower->SetLocalRotation(g.restLower);
    g.chain.end->SetLocalRotation(g.restEnd);
  }
}

void Animator::ApplyIK() {
  for (GoalState& g : mGoals) {
    if (!g.chain.upper) continue;
    if (g.positionWeight > 0.0f) {
      Vector3 from = g.chain.end->position();
      // With the end at x = 0, the goal at 4 and weight 0.5, the target is 2. Without the pose
      // reset, the next frame would start at 2 and creep on to 3.
      Vector3 target = from + (g.position - from) * g.positionWeight;
      TwoBoneIK::Solve(g.chain, target, node().TransformDirection(g.bendHint));
    }
    // Runs after the position solve, since turning the upper joints also turns the end.
    if (g.rotationWeight > 0.0f)
      g.chain.end->SetRotation(Quaternion::Slerp(g.chain.end->rotation(), g.rotation, g.rotationWeight));
  }
}

void Animator::OnEnable() {
  if (!Runtime::Exists()) return;
  if (AnimationSystem* system = Runtime::Get().GetSystem<AnimationSystem>()) system->Add(*this);
}

void Animator::OnDisable() {
  if (!Runtime::Exists()) return;
  if (AnimationSystem* system = Runtime::Get().GetSystem<AnimationSystem>()) system->Remove(*this);
}

}  // namespace pc
