#pragma once

#include <vector>

#include "content/CarTable.h"
#include "platform/core/Template.h"

namespace pc {

// The player's cars in the car table's order (CarTable): index 0 is the first car
// of the garage and the one a fresh install drives. The driving scene creates the
// selected one; the garage shows the same cars in the same order. Each is its own
// kind of police vehicle (saloons, a hatchback, an estate, a van, a pickup, a
// four-by-four, a muscle car, a pursuit car and a highway interceptor) with its
// own body, livery, roof-light layout and driving figures, which grow with the
// garage's price.
class PlayerCars {
 public:
  static constexpr int kCount = CarTable::kCount;

  // Each car carries the car package's controller (with its rigid body, body
  // collider, deformable body and four wheels), its own chase view
  // (CameraConfig), the siren component and a black-and-white police body:
  //   - "Body": bonnet, doors, boot, glass cabin, roof, bumpers and lamps in one mesh,
  //   - "Body/LightBar": the red and blue lenses (a full bar, a compact one, two
  //     corner pods, a slim low bar or a wide bar on a frame), with four LensFlare lights
  //     "Red0", "Red1", "Blue0", "Blue1" in the order the siren's patterns
  //     flash them (AddPoliceLights: each car its own pattern, the siren's
  //     sound on the car), all lit at the start,
  //   - "<wheel>Model" under each wheel collider: the tyre with rim and spoke,
  //     drawn at the wheel's pose.
  static std::vector<Template> Templates();
  // The same cars for the garage's showroom: the body, the light bar with its four
  // flares and the tyres standing where they rest, the root on the floor, with
  // the siren component but no physics.
  static std::vector<Template> DisplayTemplates();
};

}  // namespace pc
