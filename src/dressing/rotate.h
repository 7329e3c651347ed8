#pragma once

#include "platform/core/Component.h"
#include "platform/math/Vector3.h"

namespace pc {

// Spins its object at a constant rate about its own axes (beacons and other
// turning decorations), after every other per-frame update.
class rotate : public Component {
 public:
  // [Units: degrees/s] about the object's own x, y and z axes.
  Vector3 axis;

  void LateUpdate() override;
};

}  // namespace pc
