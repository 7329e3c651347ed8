#pragma once

#include <vector>

#include "platform/math/Vector3.h"

namespace pc {

enum class NavMeshPathStatus {
  PathComplete,  // the corners reach the requested end
  PathPartial,   // the end cannot be reached; the corners end at the reachable point nearest to it
  PathInvalid,   // no path: start or end is off the mesh, or no path was computed yet
};

// A path over the navigation mesh: the corners a car drives through, from the
// start (snapped to the mesh) to the end or, for a partial path, to the
// reachable point nearest to the end.
struct NavMeshPath {
  std::vector<Vector3> corners;  // [Units: m]; empty when invalid
  NavMeshPathStatus status = NavMeshPathStatus::PathInvalid;

  void ClearCorners() {
    corners.clear();
    status = NavMeshPathStatus::PathInvalid;
  }
};

}  // namespace pc
