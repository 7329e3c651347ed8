#pragma once

#include <vector>

#include "platform/core/Template.h"

namespace pc {

// The player's cars in garage order: index 0 is the first car of the garage and
// the one a fresh install drives. The driving scene creates the selected one; the
// garage shows them in the same order.
class PlayerCars {
 public:
  static constexpr int kCount = 3;

  // Each car carries the car package's controller (with its rigid body, body
  // collider, deformable body and four wheels), its own chase view
  // (CameraConfig), the siren component and a visible body.
  static std::vector<Template> Templates();
};

}  // namespace pc
