/*
 * Keeps the joined animators and runs them twice a frame: OnLateFrame drops empty references and
 * restores the poses, then OnRender solves IK on top of them.
 */
#include "platform/anim/AnimationSystem.h"

#include <algorithm>

#include "platform/anim/Animator.h"

namespace pc {

void AnimationSystem::Add(Animator& animator) {
  // A repeated Add is ignored, so an animator is not solved twice a frame.
  for (const Ref<Animator>& a : mAnimators)
    if (a.get() == &animator) return;
  mAnimators.emplace_back(animator);
}

void AnimationSystem::Remove(Animator& animator) {
  std::erase_if(mAnimators, [&](const Ref<Animator>& a) { return !a || a.get() == &animator; });
}

void AnimationSystem::Prune() {
  std::erase_if(mAnimators, [](const Ref<Animator>& a) { return !a; });
}

void AnimationSystem::OnLateFrame() {
  Prune();
  for (const Ref<Animator>& a : mAnimators)
    if (a && a->isActiveAndEnabled()) a->ApplyPose();
}

void AnimationSystem::OnRender() {
  for (const Ref<Animator>& a : mAnimators)
    if (a && a->isActiveAndEnabled()) a->ApplyIK();
}

}  // namespace pc
