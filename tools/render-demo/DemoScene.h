#pragma once

#include <string>

namespace pc {

class Scene;

// A small street to look at while the game's own scenes are being built: a
// road with lane markings and pavements, buildings, water, a ramp, the police
// car with turning and steering wheels and a flashing light bar, traffic in
// their own colours and shapes, a burnt wreck with smoke and fire, sparks, a
// falling crate drawn between physics steps, and a HUD with texts, gauges and
// buttons. Deterministic for a fixed frame time.
class DemoScene {
 public:
  // Where the camera looks from: "chase" (behind the police car), "wreck",
  // "canal", "ramp" or "street" (high above, looking down the street).
  static void Build(Scene& scene, const std::string& view = "chase");
};

}  // namespace pc
