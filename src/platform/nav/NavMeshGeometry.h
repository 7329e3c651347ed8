#pragma once

#include <vector>

#include "platform/math/Vector3.h"

namespace pc {

// The drivable surface a navigation mesh is built from: a triangle soup in
// world space. Winding does not matter; steep triangles are left out of the mesh.
struct NavMeshGeometry {
  std::vector<Vector3> vertices;  // [Units: m]
  std::vector<int> triangles;     // three vertex indices per triangle
};

}  // namespace pc
