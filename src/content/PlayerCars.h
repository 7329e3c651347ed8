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
  // (CameraConfig), the siren component and a black-and-white police body:
  //   - "Body": bonnet, doors, boot, glass cabin, roof, bumpers and lamps in one mesh,
  //   - "Body/LightBar": the red and blue lenses, with four LensFlare lights
  //     "Red0", "Red1", "Blue0", "Blue1" in the order the siren's patterns
  //     flash them (AddPoliceLights: each car its own pattern, the siren's
  //     sound on the car), all lit at the start,
  //   - "<wheel>Model" under each wheel collider: the tyre with rim and spoke,
  //     drawn at the wheel's pose.
  static std::vector<Template> Templates();
};

}  // namespace pc
