#pragma once

#include <limits>

#include "platform/math/Vector3.h"

namespace pc {

// The answer of a point query on the navigation mesh. A query that finds
// nothing leaves hit false and position and distance at positive infinity.
struct NavMeshHit {
  static constexpr float kInfinity = std::numeric_limits<float>::infinity();

  Vector3 position{kInfinity, kInfinity, kInfinity};  // [Units: m]
  // SamplePosition: zero. FindClosestEdge: horizontal unit vector from the edge
  // towards the queried point, zero when the point lies on the edge.
  Vector3 normal;
  float distance = kInfinity;  // [Units: m]
  bool hit = false;
};

}  // namespace pc
