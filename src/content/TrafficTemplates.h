#pragma once

#include <vector>

#include "platform/core/Template.h"

namespace pc {

class TrafficLaneManager;

// The city's traffic vehicles. Each template builds, on a root on layer "AI"
// whose origin sits on the road between the wheels:
//   - a rigid body (kinematic until the traffic manager says otherwise),
//   - first child "Body": the box collider on "AI" and the body mesh of its
//     kind (hatchback, saloon, van, lorry with cab and cargo box, bus with its
//     window band): material slot 0 the kind's paint, slot 1 the glass, cargo
//     box, bumpers and lamps,
//   - four wheels "WheelFL", "WheelFR", "WheelRL", "WheelRR" on "Wheel", each a
//     wheel collider (for driving off-road) with its tyre model "<name>Model"
//     (tyre, rim and a spoke, so its spin shows),
//   - "HazardsOff" and "HazardsOn": the four hazard lamps in one mesh each
//     (the lit one parked out of sight until the lights blink),
//   - the horn (the root's own audio source) and a fire sound on a child,
//   - VehicleRefData and the vehicle behaviour AICarHandler.
class TrafficTemplates {
 public:
  enum class Kind { SmallCar, Sedan, Van, Lorry, Bus };
  static constexpr int kKindCount = 5;

  static Template Make(Kind kind);
  // One template of every kind, in the order of Kind.
  static std::vector<Template> Templates();

  // Authors the manager's traffic: the car templates, the layers it works with
  // (road, player, traffic, obstacles) and the player's siren, which traffic
  // makes way for.
  static void ApplyTo(TrafficLaneManager& manager);

  // Whether the current police siren (the player's) is switched on.
  static bool PlayerSirenOn();
};

}  // namespace pc
