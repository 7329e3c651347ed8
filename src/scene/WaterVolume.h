#pragma once

#include "platform/core/Component.h"

namespace pc {

class Collider;

// Water the player car can fall into: sits on an object with a trigger collider
// (on the "Water" layer) and tells the driving scene's controller when the player
// car's body enters it. Anything else entering the water is ignored.
class WaterVolume : public Component {
 public:
  void OnTriggerEnter(Collider& other) override;
};

}  // namespace pc
