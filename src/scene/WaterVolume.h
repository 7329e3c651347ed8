#pragma once

#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Object.h"

namespace pc {

class Collider;

// Water the player car can fall into: sits on an object with a trigger collider
// (on the "Water" layer) and tells the driving scene's controller when the player
// car's body enters it. Anything else entering the water is ignored.
//
// It also remembers whether the player car is still in it. A car that is in the
// water when a respawn ends (it fell back in while the screen was black, or the
// respawn could not take it out) starts the next respawn at once, so no car is
// left on the bed of the water.
class WaterVolume : public Component {
 public:
  void OnTriggerEnter(Collider& other) override;
  void OnTriggerExit(Collider& other) override;
  void Update() override;

  // Whether a collider of the current player car is inside.
  bool holdsPlayerCar() const;

 private:
  static bool IsPlayerCarPart(Collider& collider);

  // The player car's colliders inside the water.
  std::vector<Ref<Collider>> mPlayerParts;
};

}  // namespace pc
