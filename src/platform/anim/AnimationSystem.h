#pragma once

#include <vector>

#include "platform/core/Object.h"
#include "platform/core/Runtime.h"

namespace pc {

class Animator;

// The animation pass. Late in the frame (after LateUpdate) every enabled
// animator takes its pose; the engine then raises the components' OnAnimatorIK,
// where goals are set; at the start of the render phase, before anything is
// drawn, every animator solves its IK. Animators join when enabled and leave
// when disabled. Main thread only.
class AnimationSystem : public EngineSystem {
 public:
  void Add(Animator& animator);
  void Remove(Animator& animator);
  size_t animatorCount() const { return mAnimators.size(); }

  void OnLateFrame() override;
  void OnRender() override;

 private:
  void Prune();
  std::vector<Ref<Animator>> mAnimators;
};

}  // namespace pc
