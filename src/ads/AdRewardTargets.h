#pragma once

#include <functional>

#include "platform/core/Component.h"

namespace pc {

// Where a paid rewarded video goes. The driving scene's controller registers its
// fuel reward and the garage's controller its car reward when they wake; the
// advert manager pays the one the stored flags name. A target belongs to its
// owner: once the owner is gone (its scene unloaded) nothing calls it, so a reward
// that arrives late never reaches a controller that no longer exists.
// Main thread only.
class AdRewardTargets {
 public:
  using Pay = std::function<void()>;

  // Replaces the previous target of that kind.
  static void SetFuelTarget(Component& owner, Pay pay);
  static void SetCarTarget(Component& owner, Pay pay);

  // Whether a live owner holds that target.
  static bool HasFuelTarget();
  static bool HasCarTarget();

  // Pays the target when its owner lives; false, calling nothing, otherwise.
  static bool PayFuel();
  static bool PayCar();

  static void Clear();
};

}  // namespace pc
